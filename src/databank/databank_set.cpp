#include "common/fixed_texts.h"
#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"

namespace yav {

// What one Set did, for its log lines.
struct Databank::SetTrail {
  std::string trail;
  std::string loggedValue;
  int newFileSerial = 0;
  int swapSerial = 0;
  int inscribed = 0;
  // An append or an inscription was done, which take no lock.
  bool unlocked = false;
  // An inscription: where its line starts and what the line now reads.
  std::optional<std::pair<std::int64_t, std::string>> inscribedLine;
};

namespace {

constexpr int kWriteAttempts = 20;
// How long an append waits for another writer's last line to end: while
// that writer holds the file, and where writers cannot be told.
constexpr int kLineEndWaitMilliseconds = 2000;
constexpr int kLineEndQuietMilliseconds = 20;

struct Match {
  std::string line;
  std::size_t offset = 0;
};

// Whether a rewrite keeps a line of another key: blank lines and entries
// with an empty key or an empty value are dropped.
bool KeepsLine(std::string_view line, const std::string& key) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    const std::string_view trimmed = TrimView(line);
    return !trimmed.empty() && trimmed[0] != '=';
  }
  const std::string_view lineKey = TrimView(line.substr(0, equals));
  return !lineKey.empty() && !EqualsIgnoreCase(lineKey, key) &&
         !TrimView(line.substr(equals + 1)).empty();
}

std::string EntryLine(const std::string& key, const std::string& value) {
  return key + "=" + value + "\r\n";
}

// A line break inside a key or value would end its line early and make the
// rest a line of its own (another entry, even); each becomes a blank.
std::string OneLine(std::string_view text) {
  return OneLineText(text);
}

}  // namespace

void Databank::Set(std::string_view databank, std::string_view key, std::string_view value) {
  // A key with "=" or a line break could never be found again (each write
  // would add one more line): nothing is written.
  if (!KeyProblem(key).empty()) return;
  SetValue(Trim(databank), Trim(key), OneLine(value));
}

Databank::SetOutcome Databank::SetValue(const std::string& databank, const std::string& key,
                                        const std::string& value) {
  if (databank.empty() || key.empty()) return SetOutcome::kFailed;
  const std::string path = ResolveDatabankPath(databank);
  if (path.empty()) return SetOutcome::kFailed;
  if (!value.empty()) {
    const auto stamp = Stamp(path);
    const ValueSlot* hit = !stamp ? nullptr : caches_.write.Find([&](const ValueSlot& s) {
      return s.path == path && s.stamp == *stamp && s.key == key && s.value == value;
    });
    if (hit) {
      if (LogEnabled()) {
        Log("Database " + path + " Set [" + key + "] ==>> " + texts::kDeCachedFromWriteCache +
            hit->value + texts::kValueAlreadyRecorded);
      }
      return SetOutcome::kAlreadyThere;
    }
  }
  LookAtReplacedFiles(false);
  // This program's writers take turns, so none of them is turned away or
  // undone by another; other programs' writers are checked for below.
  const auto turn = TakeTurn(databank);
  SetTrail rewrite;
  SetOutcome outcome = SetOutcome::kFailed;
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    rewrite = SetTrail{};
    rewrite.trail = value.empty() ? texts::kTrailRemoving : "";
    rewrite.loggedValue = value;
    outcome = value.empty() ? StandardMethod(databank, path, key, value, rewrite)
                            : WriteValue(databank, path, key, value, rewrite);
    if (outcome == SetOutcome::kRetry) continue;
    // Appends and inscriptions take no lock. When another writer's rewrite
    // moved the file away while it was written, the new value may be gone
    // with the swap file: then write it again into the file that now stands.
    if (outcome != SetOutcome::kWritten || !rewrite.unlocked) break;
    const bool holds = rewrite.inscribedLine ? LineStillAt(path, rewrite.inscribedLine->first,
                                                           rewrite.inscribedLine->second)
                                             : Holds(path, key, value);
    if (holds) break;
  }
  if (outcome == SetOutcome::kRetry) outcome = SetOutcome::kFailed;
  // Only what the file really holds is remembered.
  if (outcome != SetOutcome::kFailed) RememberWrite(path, key, value);
  if (!LogEnabled()) return outcome;
  Log("Database " + databank + " serial " + std::to_string(rewrite.newFileSerial) + " Set [" + key +
      "], [" + rewrite.loggedValue + "]");
  Log(" Methods: " + rewrite.trail);
  Log(" Swap serial " + std::to_string(rewrite.swapSerial) + " Set");
  Log(" Bytes inscribed " + std::to_string(rewrite.inscribed));
  return outcome;
}

Databank::SetOutcome Databank::WriteValue(const std::string& databank, const std::string& path,
                                          const std::string& key, const std::string& value,
                                          SetTrail& rewrite) {
  std::shared_ptr<const ParsedFile> parsed;
  std::optional<FileStamp> stamp;
  // Where the key stands in a file changed a moment ago, told by the copy
  // kept of it: then only the key's line is read.
  std::optional<std::optional<EntryAt>> byLayout;
  if (FileAfterRewrites(databank, path)) {
    stamp = Stamp(path);
    if (stamp) byLayout = EntryByLayout(path, *stamp, key);
    parsed = stamp && !byLayout ? Parsed(path, *stamp) : nullptr;
    // Gone since the test: another writer's rewrite has just begun.
    if (!parsed && !byLayout && !files_.IsFile(path)) return SetOutcome::kRetry;
    // A file that cannot be read is not written either: its entries are unknown.
    if (!parsed && !byLayout) return SetOutcome::kFailed;
  } else if (!files_.Absent(path)) {
    return SetOutcome::kFailed;  // not seen, yet not surely absent: an I/O error
  }
  std::optional<Match> match;
  if (byLayout && *byLayout) {
    match = Match{(*byLayout)->line, static_cast<std::size_t>((*byLayout)->offset)};
  } else if (const auto index = parsed ? parsed->FirstEntryOf(key) : std::nullopt) {
    match = Match{std::string(parsed->Line(*index)), parsed->Offset(*index)};
  }
  if (!match) {
    rewrite.trail += texts::kTrailAppending;
    rewrite.unlocked = true;
    return AppendEntryLine(path, EntryLine(key, value)) ? SetOutcome::kWritten
                                                        : SetOutcome::kFailed;
  }
  if (Upper(ValueOf(match->line)) == Upper(value)) {
    rewrite.trail = texts::kTrailAlreadyRecorded;
    return SetOutcome::kAlreadyThere;
  }
  rewrite.trail += texts::kTrailOverwriting;
  const std::size_t room = match->line.size() - match->line.find('=') - 1;
  if (value.size() > room) return StandardMethod(databank, path, key, value, rewrite);
  rewrite.trail += texts::kTrailInscribing;
  std::string padded = value;
  if (padded.size() < room) {
    padded.resize(room, ' ');
    rewrite.trail += texts::kTrailEnlarged + std::to_string(room) + texts::kTrailEnlargedBytes;
    rewrite.loggedValue = padded;
  }
  rewrite.unlocked = true;
  const auto lineStart = static_cast<std::int64_t>(match->offset);
  if (Inscribe(path, lineStart, match->line, padded, rewrite.inscribed)) {
    const std::size_t roomStart = match->line.find('=') + 1;
    rewrite.inscribedLine = {lineStart, match->line.substr(0, roomStart) + padded};
    KeepLayout(path, *stamp);
    return SetOutcome::kWritten;
  }
  return StandardMethod(databank, path, key, value, rewrite);
}

bool Databank::Inscribe(const std::string& path, std::int64_t lineStart, std::string_view line,
                        const std::string& padded, int& inscribed) {
  const auto file = files_.OpenBytes(path);
  if (!file) return false;
  // The line must still stand where the scan found it: a peer may have
  // rewritten the file in between, and bytes written blind would corrupt it.
  const auto current = file->ReadAt(lineStart, line.size());
  if (!current || *current != line) return false;
  // The changed bytes go in one write, from the first that differs to the
  // last: a writer killed at any point leaves the old value or the new one.
  const std::size_t roomStart = line.find('=') + 1;
  std::size_t first = 0;
  while (first < padded.size() && line[roomStart + first] == padded[first]) ++first;
  if (first == padded.size()) return true;
  std::size_t end = padded.size();
  while (line[roomStart + end - 1] == padded[end - 1]) --end;
  const auto at = lineStart + static_cast<std::int64_t>(roomStart + first);
  if (!file->WriteAt(at, std::string_view(padded).substr(first, end - first))) return false;
  for (std::size_t i = first; i < end; ++i) inscribed += line[roomStart + i] != padded[i] ? 1 : 0;
  return true;
}

bool Databank::Holds(const std::string& path, const std::string& key, const std::string& value) {
  const auto stamp = Stamp(path);
  const auto parsed = stamp ? Parsed(path, *stamp) : nullptr;
  const auto index = parsed ? parsed->FirstEntryOf(key) : std::nullopt;
  return index && ValueOf(parsed->Line(*index)) == value;
}

bool Databank::LineStillAt(const std::string& path, std::int64_t lineStart,
                           const std::string& line) {
  const auto file = files_.OpenBytes(path);
  const auto bytes = file ? file->ReadAt(lineStart, line.size()) : std::nullopt;
  return bytes && *bytes == line;
}

Databank::SetOutcome Databank::StandardMethod(const std::string& databank, const std::string& path,
                                              const std::string& key, const std::string& value,
                                              SetTrail& rewrite) {
  rewrite.trail += texts::kTrailStandardMethod;
  const RewriteOutcome outcome = Replace(databank, path, [&](const std::string& previous) {
    std::string rewritten;
    rewritten.reserve(previous.size() + key.size() + value.size() + 3);
    ForEachLine(previous, [&](LineRef line) {
      if (KeepsLine(line.text, key))
        rewritten.append(line.text).append(KeptLineEnd(previous, line));
      return true;
    });
    if (!value.empty()) rewritten += EntryLine(key, value);
    return rewritten;
  });
  if (outcome == RewriteOutcome::kMissing) {
    if (value.empty()) return SetOutcome::kWritten;
    rewrite.unlocked = true;
    return AppendEntryLine(path, EntryLine(key, value)) ? SetOutcome::kWritten
                                                        : SetOutcome::kFailed;
  }
  if (outcome == RewriteOutcome::kFailed) return SetOutcome::kFailed;
  rewrite.newFileSerial = 1;
  rewrite.swapSerial = 2;
  return SetOutcome::kWritten;
}

void Databank::RemoveEntry(std::string_view rawDatabank, std::string_view rawKey) {
  if (LogEnabled()) {
    Log("Database " + Trim(rawDatabank) + " serial 0 RemoveEntry [" + Trim(rawKey) + "]");
  }
  Set(rawDatabank, rawKey, "");
}

bool Databank::AppendEntryLine(const std::string& path, const std::string& line) {
  // A last line without its line end (another tool's file) must not swallow
  // the new entry. It may also be the first half of another program's entry
  // written in two calls: while a writer holds the file, its line is given
  // time to end, so that the new line does not cut that entry in two.
  // The line end, where one is still missing then, is added in the same
  // breath as the line.
  std::unique_ptr<HeldFile> held;
  for (int waited = 0; LastLineUnended(path); ++waited) {
    if (!held) held = files_.Hold(path);
    const auto writers = held ? held->OtherWriters() : HeldFile::Writers::kUnknown;
    const int limit = writers == HeldFile::Writers::kSome      ? kLineEndWaitMilliseconds
                      : writers == HeldFile::Writers::kUnknown ? kLineEndQuietMilliseconds
                                                               : 0;
    if (waited >= limit) break;
    clock_.SleepMilliseconds(1);
  }
  return files_.AppendEntry(path, line);
}

bool Databank::LastLineUnended(const std::string& path) {
  const auto stat = files_.Stat(path);
  if (!stat || stat->size == 0) return false;
  const auto file = files_.OpenBytes(path);
  const auto last = file ? file->ReadByte(stat->size - 1) : std::nullopt;
  return last && *last != '\n';
}

void Databank::RememberWrite(const std::string& path, const std::string& key,
                             const std::string& value) {
  // Older results for this key may carry the same stamp as the new file when
  // two writes fall within one tick of the file system's clock; drop them.
  const auto sameKey = [&](const ValueSlot& s) {
    return s.path == path && EqualsIgnoreCase(s.key, key);
  };
  ++ownWrites_;
  caches_.write.ClearIf(sameKey);
  caches_.read.ClearIf(sameKey);
  if (const auto stamp = Stamp(path))
    StoreTrusted(caches_.write, ValueSlot{path, *stamp, key, value});
}

bool Databank::SetUnlessChanged(std::string_view rawDatabank, std::string_view rawKey,
                                std::string_view rawSeen, std::string_view rawValue) {
  const std::string databank = Trim(rawDatabank);
  const std::string key = Trim(rawKey);
  const std::string path = ResolveDatabankPath(databank);
  if (path.empty() || key.empty()) return false;
  const auto turn = TakeTurn(databank);
  const auto now = FreshValue(databank, path, key);
  if (!now) return false;  // unreadable: its entries are unknown
  if (*now != Trim(rawSeen)) {
    // Someone else's value stands: forget what was cached about the key.
    const auto sameKey = [&](const ValueSlot& s) {
      return s.path == path && EqualsIgnoreCase(s.key, key);
    };
    caches_.read.ClearIf(sameKey);
    caches_.write.ClearIf(sameKey);
    caches_.parsed.ClearIf([&](const ParsedSlot& s) { return s.path == path; });
    return EqualsIgnoreCase(*now, Trim(rawValue));
  }
  return SetValue(databank, key, Trim(rawValue)) != SetOutcome::kFailed;
}

std::string Databank::KeyProblem(std::string_view key) {
  if (key.find('=') != std::string_view::npos) return "a key cannot contain \"=\"";
  if (key.find_first_of("\r\n") != std::string_view::npos) {
    return "a key cannot contain a line break";
  }
  return "";
}

}  // namespace yav
