// Replaced files kept after a rewrite. A writer that looked a databank up
// just before the rewrite put the new content in its place may open the old
// file and write into it later still, after the rewrite stopped watching.
// So the old file is kept under a name of its own beside the databank,
// "DSP.<folder>.<file>.<tag>-<size>-<hash>.OLD<n>" (tag: the databank's
// path, hashed; size and hash: the content already carried over; named
// ".NEW<n>" until the new content has replaced it), and
// looked at during this engine's later work: once it has been let go for a
// while and no writer holds it, what was written into it late is carried
// over and it is deleted. An engine that meets a databank file it did not
// write itself takes up such files that other runs left behind. They are
// never kept in the shared temporary directory: what others write there
// must not reach the databank.
#include <algorithm>
#include <cstdio>

#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

// A replaced file is let go no sooner than this after its rewrite: a writer
// may stall between looking the name up and opening the file.
constexpr double kLetGoSeconds = 0.5;
// How soon a file that a writer still holds is looked at again.
constexpr double kWriterRecheckSeconds = 0.05;
// Where writers cannot be told: how long the file must stay unchanged.
constexpr double kQuietSeconds = 5.0;
// Past this many, the oldest watch is given up (the file stays named).
constexpr std::size_t kMostWatched = 256;
constexpr int kKeepNames = 1000;
constexpr int kSettlePollMilliseconds = 10;
constexpr double kSettleSeconds = kQuietSeconds + kLetGoSeconds + 2.0;
constexpr std::string_view kOld = ".OLD";
// The name the old file takes before the new content replaces it; it
// becomes ".OLD<n>" once the new content is in place.
constexpr std::string_view kNew = ".NEW";
// A ".NEW<n>" file unchanged this long outlived its rewrite.
constexpr double kDeadRewriteSeconds = 7.0;

std::uint64_t HashOf(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string Hex(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return std::string(text).substr(0, static_cast<std::size_t>(digits));
}

// The databank a kept file belongs to, as it is named.
std::string TagOf(const std::string& path) {
  return Hex(HashOf(Upper(path)), 8);
}

// What a kept file's name says: the tag and the carried content's size
// and hash.
struct KeptRecord {
  std::string tag;
  std::int64_t size = 0;
  std::string hash;
};

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<KeptRecord> RecordOfName(std::string_view name, std::string_view marker = kOld) {
  const std::size_t old = name.rfind(marker);
  if (!StartsWith(name, "DSP.") || old == std::string_view::npos || old == 0) return std::nullopt;
  if (!AllDigits(name.substr(old + marker.size()))) return std::nullopt;
  const std::size_t dot = name.rfind('.', old - 1);
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view record = name.substr(dot + 1, old - dot - 1);
  const std::size_t first = record.find('-');
  const std::size_t second = record.find('-', first == std::string_view::npos ? 0 : first + 1);
  if (first != 8 || second == std::string_view::npos) return std::nullopt;
  const std::string_view size = record.substr(first + 1, second - first - 1);
  if (!AllDigits(size) || size.size() > 15) return std::nullopt;
  return KeptRecord{std::string(record.substr(0, first)), std::stoll(std::string(size)),
                    std::string(record.substr(second + 1))};
}

// The content already carried over from a kept file, when its name still
// tells it: the file then holds it unchanged, with only appends after it.
std::optional<std::string> CarriedByName(const std::string& name, const std::string& content) {
  const auto record = RecordOfName(FileNameOf(name));
  if (!record || record->size > static_cast<std::int64_t>(content.size())) return std::nullopt;
  std::string carried = content.substr(0, static_cast<std::size_t>(record->size));
  if (Hex(HashOf(carried), 16) != record->hash) return std::nullopt;
  return carried;
}

// "DSP.<folder>.<file>" of a kept file's name, as its swap file had it.
std::string StemOfKept(const std::string& name) {
  const std::size_t marker = name.rfind('.');
  return name.substr(0, name.rfind('.', marker - 1));
}

// A kept file's name up to its number, telling that carried was carried.
std::string RecordName(const std::string& stem, const std::string& path, const std::string& carried,
                       std::string_view marker = kOld) {
  return stem + "." + TagOf(path) + "-" + std::to_string(carried.size()) + "-" +
         Hex(HashOf(carried), 16) + std::string(marker);
}

}  // namespace

Databank::~Databank() {
  LookAtReplacedFiles(false);
  LookAtReplacedFiles(true);
}

void Databank::SettleReplacedFiles() {
  // Files that other runs kept, or that this engine gave up watching.
  for (const auto& met : metFiles_) AdoptLeftovers(met.first);
  const double start = EngineSeconds();
  while (!oldFiles_.empty() && EngineSeconds() - start < kSettleSeconds) {
    LookAtReplacedFiles(false);
    if (!oldFiles_.empty()) clock_.SleepMilliseconds(kSettlePollMilliseconds);
  }
  LookAtReplacedFiles(true);
}

std::string Databank::NameReplacedFile(const std::string& databank, const std::string& path,
                                       const SwapClaim& claim) {
  const std::string stem = KeptStem(databank, path);
  if (stem.empty()) return "";
  const std::string record = RecordName(stem, path, claim.previous, kNew);
  for (int n = 1; n <= kKeepNames; ++n) {
    const std::string name = record + std::to_string(n);
    const LinkResult linked = files_.Link(path, name);
    if (linked == LinkResult::kTaken) continue;
    if (linked != LinkResult::kLinked) return "";
    // Another program's rewrite may have put a new file in place since the
    // claim: only the held file may be kept.
    const auto stat = files_.Stat(name);
    if (stat && stat->fileId == claim.fileId) return name;
    files_.Remove(name);
    return "";
  }
  return "";
}

std::string Databank::KeptStem(const std::string& databank, const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const std::string swap = FileNameOf(SwapPath(databank));
  if (directory.empty() || swap.size() <= 4) return "";
  return directory + "\\" + swap.substr(0, swap.size() - 4);  // without ".TMP"
}

void Databank::KeepReplacedFile(const std::string& databank, const std::string& path,
                                const std::string& swap, std::string kept,
                                std::unique_ptr<HeldFile> held, std::string carried) {
  files_.Remove(swap);
  const double now = EngineSeconds();
  // Only now is it a replaced file that a later run may take up.
  if (!kept.empty()) kept = RenameKept(kept, path, carried);
  // Without a name the old file is watched through the handle alone.
  OldFile old{databank, path, std::move(kept),    std::move(held), carried,
              carried,  now,  now + kLetGoSeconds};
  oldFiles_.push_back(std::move(old));
  if (const auto stat = files_.Stat(path)) AdoptReplacedFiles(path, stat->fileId, false);
  if (oldFiles_.size() <= kMostWatched) return;
  SettleReplaced(oldFiles_.front(), now, true);
  oldFiles_.erase(oldFiles_.begin());
}

std::string Databank::RenameKept(const std::string& kept, const std::string& path,
                                 const std::string& carried) {
  const std::string record = RecordName(StemOfKept(kept), path, carried);
  for (int n = 1; n <= kKeepNames; ++n) {
    const std::string name = record + std::to_string(n);
    if (files_.Rename(kept, name)) return name;
    if (!files_.Exists(name)) break;
  }
  // A name that no longer tells what was carried would let the next run
  // carry it again: the file is watched through the handle alone.
  files_.Remove(kept);
  return "";
}

void Databank::LookAtReplacedFiles(bool force) {
  if (oldFiles_.empty() || lookingAtOldFiles_) return;
  lookingAtOldFiles_ = true;
  const double now = EngineSeconds();
  for (std::size_t i = 0; i < oldFiles_.size();) {
    OldFile& old = oldFiles_[i];
    const bool due = force || now >= old.dueAt;
    if (due && SettleReplaced(old, now, force)) {
      oldFiles_.erase(oldFiles_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  lookingAtOldFiles_ = false;
}

bool Databank::SettleReplaced(OldFile& old, double now, bool force) {
  if (!old.name.empty() && !files_.Exists(old.name)) return true;  // another engine settled it
  if (force) {
    // A named file stays on the disk for the next engine; one without a
    // name has only this handle, so what it holds is carried now.
    if (old.name.empty()) CarryReplaced(old);
    return true;
  }
  const HeldFile::Writers writers = old.held->OtherWriters();
  if (writers == HeldFile::Writers::kSome) {
    old.dueAt = now + kWriterRecheckSeconds;
    return false;
  }
  if (writers == HeldFile::Writers::kUnknown) {
    const auto content = old.held->ReadAll();
    if (content && *content != old.lastSeen) {
      old.lastSeen = *content;
      old.quietSince = now;
    }
    if (now - old.quietSince < kQuietSeconds) {
      old.dueAt = old.quietSince + kQuietSeconds;
      return false;
    }
  }
  CarryReplaced(old);
  return true;
}

void Databank::CarryReplaced(OldFile& old) {
  const auto turn = TakeTurn(old.databank);
  if (!old.name.empty() && !files_.Exists(old.name)) return;
  const auto content = old.held->ReadAll();
  if (!content) return;
  const auto carried = old.base ? old.base : CarriedByName(old.name, *content);
  const bool late = !carried || *content != *carried;
  const auto current = late ? files_.ReadAll(old.path) : std::nullopt;
  if (late && (!carried || !current)) {
    // Changed in place where nothing tells what it held before, or its
    // databank is gone: kept whole for `yavctl recover`.
    if (!old.name.empty()) KeepForRecovery(old.name, StemOfKept(old.name));
    return;
  }
  if (late) {
    MergeLate(old.path, *carried, *content, *current, !old.base);
    if (LogEnabled()) {
      Log("Database " + old.path + " late changes carried over from [" + old.name + "]");
    }
  }
  if (!old.name.empty()) files_.Remove(old.name);
}

void Databank::AdoptReplacedFiles(const std::string& path, std::uint64_t fileId, bool look) {
  auto met = std::find_if(metFiles_.begin(), metFiles_.end(),
                          [&](const auto& m) { return m.first == path; });
  if (met != metFiles_.end() && met->second == fileId) return;
  if (met == metFiles_.end()) {
    metFiles_.emplace_back(path, fileId);
  } else {
    met->second = fileId;
  }
  if (look) AdoptLeftovers(path);
}

void Databank::AdoptLeftovers(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  if (directory.empty()) return;
  const auto entries = files_.List(directory + "\\");
  if (!entries) return;
  const auto databank = files_.Stat(path);
  const std::string tag = TagOf(path);
  const double now = EngineSeconds();
  RemoveDeadSwap(path, *entries, databank);
  for (const DirectoryEntry& entry : *entries) {
    const auto record = RecordOfName(entry.name);
    const std::string name = directory + "\\" + entry.name;
    if (entry.isFile && !record) SetDeadRewriteAside(name, tag, databank);
    if (!entry.isFile || !record || record->tag != tag) continue;
    const auto watched = [&](const OldFile& old) { return old.name == name; };
    if (std::any_of(oldFiles_.begin(), oldFiles_.end(), watched)) continue;
    if (oldFiles_.size() >= kMostWatched) return;
    auto held = files_.Hold(name);
    auto content = held ? held->ReadAll() : std::nullopt;
    const auto stat = files_.Stat(name);
    if (!content || !stat) continue;
    // A second name the databank got from a rewrite that did not finish,
    // or one that is finishing now: not a replaced file (yet).
    if (databank && stat->fileId == databank->fileId) continue;
    // Its rewrite (the rename to this name) or its last late write may
    // have been a moment ago: it is let go no sooner than one of this
    // engine's own would be.
    const double age = std::max(0.0, static_cast<double>(stat->changeAgeNanoseconds) / 1e9);
    oldFiles_.push_back(OldFile{path, path, name, std::move(held), std::nullopt,
                                std::move(*content), now - age,
                                now + std::max(0.0, kLetGoSeconds - age)});
  }
}

void Databank::SetDeadRewriteAside(const std::string& name, const std::string& tag,
                                   const std::optional<FileStat>& databank) {
  const auto record = RecordOfName(FileNameOf(name), kNew);
  if (!record || record->tag != tag) return;
  const auto stat = files_.Stat(name);
  // Still the databank's own file: a rewrite that died before its new
  // content took the name, or one going on now; a second name loses nothing.
  if (!stat || (databank && stat->fileId == databank->fileId)) return;
  if (static_cast<double>(stat->changeAgeNanoseconds) / 1e9 < kDeadRewriteSeconds) return;
  // A rewrite died between putting its new content in place and naming
  // the old file: what was written into it late may or may not have been
  // carried, so it is kept whole for `yavctl recover`, as an expired swap
  // file is.
  KeepForRecovery(name, StemOfKept(name));
}

void Databank::RemoveDeadSwap(const std::string& path, const std::vector<DirectoryEntry>& entries,
                              const std::optional<FileStat>& databank) {
  const std::string swap = SwapPath(path);
  const auto stat = files_.Stat(swap);
  if (!stat || !stat->isFile || !databank) return;
  // Every rewrite of this program holds the databank's turn while its swap
  // file stands, and the turn of one that died was let go with it. Held
  // here, it also keeps any other from starting meanwhile.
  const auto turn = TryTurn(path);
  if (!turn) return;
  const auto content = files_.ReadAll(swap);
  if (!content || stat->fileId == databank->fileId) return;
  // Ours is a copy of the databank's content as the rewrite found it, and
  // that content is still whole: at the databank's name (the rewrite died
  // before its new content took it) or in the file it keeps beside the
  // databank, whose name tells the content's size and hash. A swap file of
  // another program (the databank itself, moved there while the new one is
  // written) matches neither, and waits for the time-out as before.
  bool ours = files_.ReadAll(path) == content;
  const std::string tag = TagOf(path);
  const std::string hash = Hex(HashOf(*content), 16);
  const std::string directory = DirectoryOf(path);
  for (const DirectoryEntry& entry : entries) {
    if (ours) break;
    auto record = RecordOfName(entry.name, kNew);
    if (!record) record = RecordOfName(entry.name);
    if (!record || record->tag != tag || record->hash != hash) continue;
    if (record->size != static_cast<std::int64_t>(content->size())) continue;
    const auto kept = files_.Stat(directory + "\\" + entry.name);
    ours = kept && kept->fileId != stat->fileId;
  }
  if (ours) files_.Remove(swap);
}

double Databank::EngineSeconds() {
  return forward_.Read(clock_);
}

}  // namespace yav
