// Files read under a young stamp, kept for where their lines stand.
//
// A stamp taken within the file system's clock step of a change cannot tell
// a later change in the same step: no value read under it is trusted. The
// lines of such a file still stand where they were read, whatever program
// inscribes a value meanwhile, as long as the file keeps its identity, its
// size and its time; a rewrite, an append or a change at a later step moves
// one of them. So a write (and a lookup) finds its key's line through the
// kept copy and reads that one line from the disk: the cost follows the
// line, not the file.
#include "databank/databank.h"

namespace yav {

namespace {

// Whether bytes read at a line's place are still that line with its key,
// followed by its line end when ended: only the value may differ.
bool StillTheLine(std::string_view bytes, std::string_view was, bool ended) {
  if (bytes.size() != was.size() + (ended ? 1 : 0)) return false;
  if (ended && bytes.back() != '\r' && bytes.back() != '\n') return false;
  const std::string_view line = bytes.substr(0, was.size());
  if (line.find('\n') != std::string_view::npos) return false;
  const std::size_t keyEnd = was.find('=');
  return keyEnd != std::string_view::npos &&
         line.substr(0, keyEnd + 1) == was.substr(0, keyEnd + 1);
}

}  // namespace

std::optional<std::optional<Databank::EntryAt>> Databank::EntryByLayout(const std::string& path,
                                                                        const FileStamp& stamp,
                                                                        const std::string& key) {
  if (!stamp.young) return std::nullopt;
  const ParsedSlot* slot = caches_.parsed.Find(
      [&](const ParsedSlot& s) { return s.path == path && s.stamp.young && s.stamp == stamp; });
  if (!slot) return std::nullopt;
  const std::shared_ptr<const ParsedFile> copy = slot->file;
  const auto index = copy->FirstEntryOf(key);
  if (!index) return std::optional<EntryAt>();
  const std::string_view was = copy->Line(*index);
  const auto offset = static_cast<std::int64_t>(copy->Offset(*index));
  const bool ended = offset + static_cast<std::int64_t>(was.size()) < stamp.size;
  const auto file = files_.OpenBytes(path);
  auto bytes = file ? file->ReadAt(offset, was.size() + (ended ? 1 : 0)) : std::nullopt;
  if (!bytes || !StillTheLine(*bytes, was, ended)) {
    caches_.parsed.ClearIf([&](const ParsedSlot& s) { return s.path == path; });
    return std::nullopt;
  }
  bytes->resize(was.size());
  return std::optional<EntryAt>(EntryAt{offset, std::move(*bytes)});
}

void Databank::KeepLayout(const std::string& path, const FileStamp& before) {
  const ParsedSlot* slot =
      caches_.parsed.Find([&](const ParsedSlot& s) { return s.path == path && s.stamp == before; });
  if (!slot) return;
  std::shared_ptr<const ParsedFile> copy = slot->file;
  auto after = Stamp(path);
  if (!after || after->fileId != before.fileId || after->size != before.size) return;
  // Its values are no longer all the file's: kept for the layout alone.
  after->young = true;
  StoreParsed(ParsedSlot{path, *after, std::move(copy)});
}

}  // namespace yav
