// The files the engine keeps as last read, and which stamp a result read
// from a file is cached with.
#include "databank/databank.h"

namespace yav {

std::shared_ptr<const ParsedFile> Databank::Parsed(const std::string& path,
                                                   const FileStamp& stamp) {
  // A copy kept under a young stamp tells where lines stand, not what they hold.
  const ParsedSlot* hit = caches_.parsed.Find(
      [&](const ParsedSlot& s) { return s.path == path && !s.stamp.young && s.stamp == stamp; });
  if (hit) return hit->file;
  AdoptReplacedFiles(path, stamp.fileId, true);
  auto content = files_.ReadAll(path);
  if (!content) return nullptr;
  auto file = std::make_shared<const ParsedFile>(std::move(*content));
  StoreParsed(ParsedSlot{path, stamp, file});
  return file;
}

void Databank::StoreParsed(ParsedSlot slot) {
  // One file per path: an older reading may carry an equal stamp.
  caches_.parsed.ClearIf([&](const ParsedSlot& s) { return s.path == slot.path; });
  caches_.parsed.Store(std::move(slot));
}

std::optional<FileStamp> Databank::ResultStamp(const std::string& path, const FileStamp& before,
                                               std::uint64_t writesBefore) {
  // A change by another program while the file was read is then noticed at
  // the next lookup, instead of being hidden under the newer stamp.
  if (ownWrites_ == writesBefore) return before;
  return Stamp(path);
}

}  // namespace yav
