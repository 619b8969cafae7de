// The engine's side of the replaced-file watch (sharing/replaced_file_watch.h):
// naming the file a rewrite replaces, watching it and others that earlier
// runs kept, and carrying what was written into it late over into the
// databank once the watch lets it go.
#include <algorithm>

#include "common/lines.h"
#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"
#include "sharing/late_writes.h"
#include "sharing/leftovers.h"
#include "sharing/temp_name.h"

namespace yav {

namespace {

// "DSP.<folder>.<file>" of a kept file's name, as its swap file had it,
// with the kept file's directory before it.
std::string StemOfKept(const std::string& name) {
  const std::string file = FileNameOf(name);
  const auto parsed = ParseTempName(file);
  const std::string directory = name.substr(0, name.size() - file.size());
  return parsed ? directory + parsed->stem : name;
}

// A kept file's record: what the rewrite of the databank at path carried
// (or is about to carry) from it, kind telling which.
TempName KeptRecord(const std::string& stem, const std::string& path, const std::string& carried,
                    TempName::Kind kind) {
  return KeptTempName(kind, stem, path, carried, 0);
}

// The name a kept file with record takes when it is number n.
std::string KeptNameNumbered(TempName record, int n) {
  record.number = n;
  return TempNameText(record);
}

// Whether a name is a kept or replacing file's that tells its record.
bool IsKeptRecord(const TempName& name) {
  const bool kind = name.kind == TempName::Kind::kKept || name.kind == TempName::Kind::kReplacing;
  return kind && name.carriedSize >= 0;
}

}  // namespace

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
  // Named ".NEW<n>" until the new content has replaced it.
  const TempName record = KeptRecord(stem, path, claim.previous, TempName::Kind::kReplacing);
  for (int n = 1; n <= kKeepNames; ++n) {
    const std::string name = KeptNameNumbered(record, n);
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
  const auto parsed = ParseTempName(swap);
  if (!parsed) return "";
  return directory + "\\" + parsed->stem;
}

void Databank::KeepReplacedFile(const std::string& databank, const std::string& path,
                                const std::string& swap, std::string kept,
                                std::unique_ptr<HeldFile> held, std::string carried) {
  files_.Remove(swap);
  const double now = EngineSeconds();
  // Only now is it a replaced file that a later run may take up.
  if (!kept.empty()) kept = RenameKept(kept, path, carried);
  // Without a name the old file is watched through the handle alone.
  OldFile old{databank,        path,    std::move(kept),
              std::move(held), carried, WatchTimes{carried, now, now + kLetGoSeconds}};
  oldFiles_.push_back(std::move(old));
  if (const auto stat = files_.Stat(path)) AdoptReplacedFiles(path, stat->fileId, false);
  if (oldFiles_.size() <= kMostWatched) return;
  SettleReplaced(oldFiles_.front(), now, true);
  oldFiles_.erase(oldFiles_.begin());
}

std::string Databank::RenameKept(const std::string& kept, const std::string& path,
                                 const std::string& carried) {
  const TempName record = KeptRecord(StemOfKept(kept), path, carried, TempName::Kind::kKept);
  for (int n = 1; n <= kKeepNames; ++n) {
    const std::string name = KeptNameNumbered(record, n);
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
    const bool due = force || now >= old.times.dueAt;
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
  if (!LookAtWatched(*old.held, old.times, now)) return false;
  CarryReplaced(old);
  return true;
}

void Databank::CarryReplaced(OldFile& old) {
  const auto turn = TakeTurn(old.databank);
  if (!old.name.empty() && !files_.Exists(old.name)) return;
  const auto content = old.held->ReadAll();
  if (!content) return;
  auto carried = old.base ? old.base : CarriedByName(FileNameOf(old.name), *content);
  const bool known = carried.has_value();
  LateWrites late(
      std::move(carried).value_or(""),
      [&](const std::string& base, const std::string& now) -> std::optional<std::string> {
        const auto current = files_.ReadAll(old.path);
        if (!current) return std::nullopt;
        MergeLate(old.path, base, now, *current, !old.base);
        if (LogEnabled()) {
          Log("Database " + old.path + " late changes carried over from [" + old.name + "]");
        }
        return now;
      });
  if (!known || late.CarryFrom(content) == LateWrites::Look::kFailed) {
    // Changed in place where nothing tells what it held before, or its
    // databank is gone: kept whole for `yavctl recover`.
    if (!old.name.empty()) KeepForRecovery(old.name, StemOfKept(old.name));
    return;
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
  const std::string tag = KeptTag(path);
  const auto listing = ListLeftovers(files_, directory + "\\", [&](const TempName& name) {
    return IsKeptRecord(name) && name.tag == tag;
  });
  if (!listing) return;
  const auto databank = files_.Stat(path);
  const double now = EngineSeconds();
  RemoveDeadSwap(path, listing->own, databank);
  for (const LeftoverFile& leftover : listing->own) {
    const std::string name = directory + "\\" + leftover.name;
    if (leftover.temp.kind == TempName::Kind::kReplacing) SetDeadRewriteAside(name, databank);
    if (leftover.temp.kind != TempName::Kind::kKept) continue;
    const auto watched = [&](const OldFile& old) { return old.name == name; };
    if (std::any_of(oldFiles_.begin(), oldFiles_.end(), watched)) continue;
    if (oldFiles_.size() >= kMostWatched) return;
    auto held = files_.Hold(name);
    auto content = held ? held->ReadAll() : std::nullopt;
    const auto stat = files_.Stat(name);
    if (!content || !stat) continue;
    // A second name the databank got from a rewrite that did not finish,
    // or one that is finishing now: not a replaced file (yet).
    if (IsSecondName(*stat, databank)) continue;
    // Its rewrite (the rename to this name) or its last late write may
    // have been a moment ago: it is let go no sooner than one of this
    // engine's own would be.
    const double age = std::max(0.0, static_cast<double>(stat->changeAgeNanoseconds) / 1e9);
    oldFiles_.push_back(OldFile{
        path, path, name, std::move(held), std::nullopt,
        WatchTimes{std::move(*content), now - age, now + std::max(0.0, kLetGoSeconds - age)}});
  }
}

void Databank::SetDeadRewriteAside(const std::string& name,
                                   const std::optional<FileStat>& databank) {
  const auto stat = files_.Stat(name);
  // Still the databank's own file: a rewrite that died before its new
  // content took the name, or one going on now; a second name loses nothing.
  if (!stat || IsSecondName(*stat, databank)) return;
  if (!UnchangedFor(*stat, kDeadRewriteSeconds)) return;
  // A rewrite died between putting its new content in place and naming
  // the old file: what was written into it late may or may not have been
  // carried, so it is kept whole for `yavctl recover`, as an expired swap
  // file is.
  KeepForRecovery(name, StemOfKept(name));
}

void Databank::RemoveDeadSwap(const std::string& path, const std::vector<LeftoverFile>& kept,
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
  const TempName whole = KeptTempName(TempName::Kind::kKept, "", path, *content, 0);
  const std::string directory = DirectoryOf(path);
  for (const LeftoverFile& leftover : kept) {
    if (ours) break;
    const TempName& record = leftover.temp;
    if (record.carriedHash != whole.carriedHash || record.carriedSize != whole.carriedSize)
      continue;
    const auto file = files_.Stat(directory + "\\" + leftover.name);
    ours = file && file->fileId != stat->fileId;
  }
  if (ours) files_.Remove(swap);
}

}  // namespace yav
