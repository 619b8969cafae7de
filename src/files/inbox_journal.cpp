#include "files/inbox_journal.h"

#include <algorithm>
#include <cmath>

#include "common/lines.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "sharing/turn.h"

namespace yav {

namespace {

constexpr std::int64_t kChunk = 16 * 1024;
constexpr std::int64_t kHeaderAllowance = 1024;  // the header line beside the text
constexpr double kLongestBackOff = 30.0;
// How often a moved file whose entries are all done is looked at while it is
// kept for a writer that may still hold it: each look is a call over the
// network on a shared drive, and a late entry is taken up this much later.
// Where only time can tell whether a writer holds it (blind), the wait
// between looks doubles while the file stays unchanged, up to the longest.
constexpr double kSettledLookSeconds = 0.5;
constexpr double kLongestLookSeconds = 2.0;
// How many moved files a journal holds open at most.
constexpr std::size_t kMostHeld = 64;

// The entry's lines other than its header, each ended with CR LF.
std::string EntryText(std::string_view bytes) {
  std::string text;
  bool first = true;
  ForEachLine(bytes, [&](LineRef line) {
    if (!(first && StartsWith(line.text, "---"))) text.append(line.text).append("\r\n");
    first = false;
    return true;
  });
  return text;
}

// Points at the journal's turn while it is held; what the turn found when
// it was taken is forgotten with it.
class Holding {
 public:
  Holding(FileLock*& slot, FileLock* turn, std::optional<FileStat>& found)
      : slot_(slot), found_(found) {
    slot_ = turn;
  }
  ~Holding() {
    slot_ = nullptr;
    found_.reset();
  }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

 private:
  FileLock*& slot_;
  std::optional<FileStat>& found_;
};

}  // namespace

std::optional<std::string> InboxJournal::Next(const JournalSettings& settings) {
  failed_ = false;
  const auto seen = files_.See(inbox_);
  const auto& inbox = seen.stat;
  // Something else than a file planted at the inbox's name goes first.
  const bool planted = inbox && !inbox->isFile && !inbox->isDirectory;
  if (planted && RemovePlanted(inbox_)) files_.CreateNew(inbox_, "");
  const bool holds = inbox && inbox->isFile && inbox->size > 0;
  if (loaded_ && !inFlight_ && !troubled_ && !holds && (NothingDue() || StillWaiting(settings))) {
    failed_ = !inbox && !seen.absent;
    if (!failed_ && !IdleLogChanged(inbox)) return std::nullopt;
  }
  const auto lock = TakeTurn();
  const Holding holding(turn_, lock.get(), turnStamp_);
  auto text = NextUnlocked(settings, holds);
  if (text) failed_ = false;
  return text;
}

bool InboxJournal::Finish() {
  if (!inFlight_) return true;
  const auto lock = TakeTurn();
  const Holding holding(turn_, lock.get(), turnStamp_);
  return Refresh() && FinishInFlight();
}

// inboxHolds: the inbox held something at this tick's look. Every moved file
// whose last entry waits is then looked at before the inbox is taken, so
// that an entry its writer added meanwhile comes first.
std::optional<std::string> InboxJournal::NextUnlocked(const JournalSettings& settings,
                                                      bool inboxHolds) {
  if (!Refresh()) return std::nullopt;
  if (Waiting() || !FinishInFlight()) return std::nullopt;
  if (auto text = FromMoved(settings, inboxHolds)) return text;
  if (Waiting() || !TakeInbox()) return std::nullopt;
  return FromMoved(settings, false);
}

std::optional<std::string> InboxJournal::FromMoved(const JournalSettings& settings,
                                                   bool lookAtWaiting) {
  for (std::size_t index = 0; index < moved_.size();) {
    Moved& moved = moved_[index];
    const bool looked = lookAtWaiting && moved.quietWait;
    if (!looked && Spaced(moved) && Now() < moved.lookAt) {
      ++index;
      continue;
    }
    for (;;) {
      const Scan scan = ScanEntry(moved, settings);
      if (scan.kind == Scan::kNotReady) break;
      if (scan.kind == Scan::kReady) {
        moved.given = scan.end;
        inFlight_ = InFlight{moved.name, scan.end};
        return scan.text;
      }
      if (scan.kind == Scan::kTooLong) {
        hooks_.notice("Refused an entry of more than " + std::to_string(settings.messageLimit) +
                      " bytes from " + inbox_ + " (bytes " + std::to_string(moved.given) + " to " +
                      std::to_string(scan.end) + " of " + PathOf(moved.name) + ")");
      }
      moved.given = scan.end;
      if (!MarkDone(moved, scan.end)) return std::nullopt;
    }
    const std::size_t before = moved_.size();
    Retire(index, settings);
    if (moved_.size() != before) continue;
    Space(moved_[index], settings);
    ++index;
  }
  return std::nullopt;
}

InboxJournal::Scan InboxJournal::ScanEntry(Moved& moved, const JournalSettings& settings) {
  moved.quietWait = false;
  const auto stat = LookAt(moved);
  if (!stat) {
    failed_ = failed_ || !files_.Absent(PathOf(moved.name));
    return {};
  }
  if (stat->size != moved.size)
    moved.size = stat->size, moved.changedAt = Now(), moved.lookEvery = 0;
  moved.links = stat->links;
  const bool stopped = moved.stopAt >= 0 && moved.stopAt <= moved.size;
  const std::int64_t limitEnd = stopped ? moved.stopAt : moved.size;
  const std::int64_t position = moved.given;
  if (position >= limitEnd) return {};
  if (position < moved.bufferAt || position > moved.bufferAt + std::ssize(moved.buffer)) {
    moved.buffer.clear();
    moved.bufferAt = position;
  }
  moved.buffer.erase(0, static_cast<std::size_t>(position - moved.bufferAt));
  moved.bufferAt = position;
  bool tooLong = false;
  std::size_t searchFrom = 0;
  for (;;) {
    const std::size_t found = moved.buffer.find(kNextHeader, searchFrom);
    const std::int64_t bufferEnd = moved.bufferAt + std::ssize(moved.buffer);
    Scan scan;
    scan.kind = tooLong ? Scan::kTooLong : Scan::kReady;
    if (found != std::string::npos) {
      scan.end = moved.bufferAt + static_cast<std::int64_t>(found) + 1;
      if (static_cast<std::int64_t>(found) + 1 > settings.messageLimit + kHeaderAllowance) {
        tooLong = true;
        scan.kind = Scan::kTooLong;
      }
      if (!tooLong) scan.text = EntryText(std::string_view(moved.buffer).substr(0, found + 1));
    } else if (bufferEnd >= limitEnd) {
      // The last entry read in one piece is held to the limit as well.
      if (std::ssize(moved.buffer) > settings.messageLimit + kHeaderAllowance) {
        tooLong = true;
        scan.kind = Scan::kTooLong;
      }
      if (!tooLong && !stopped && !IsWhole(moved, moved.buffer, settings)) return {};
      if (tooLong && !stopped && Now() - moved.changedAt < settings.quietSeconds) return {};
      scan.end = limitEnd;
      if (!tooLong) scan.text = EntryText(moved.buffer);
    } else {
      if (!tooLong && std::ssize(moved.buffer) > settings.messageLimit + kHeaderAllowance) {
        tooLong = true;
      }
      if (tooLong && moved.buffer.size() > kNextHeader.size()) {
        // Only the last bytes are kept: a header may begin across the cut.
        const std::size_t drop = moved.buffer.size() - kNextHeader.size();
        moved.buffer.erase(0, drop);
        moved.bufferAt += static_cast<std::int64_t>(drop);
      }
      searchFrom = moved.buffer.size() < kNextHeader.size()
                       ? 0
                       : moved.buffer.size() - kNextHeader.size() + 1;
      const auto chunk = ReadAt(moved, bufferEnd, std::min(kChunk, limitEnd - bufferEnd));
      if (!chunk) {
        failed_ = true;
        return {};
      }
      moved.buffer += *chunk;
      continue;
    }
    if (scan.kind == Scan::kReady && scan.text.empty()) scan.kind = Scan::kEmpty;
    return scan;
  }
}

// Whether the last entry of a moved file is whole. One that looks whole
// (text after its header, ended by a line end) is whole once no writer
// holds the file, or once it has been quiet a short while where no lease
// can tell; one that has no text yet, or whose last line is not ended, only
// after the quiet time: a writer may be between its header and its text.
bool InboxJournal::IsWhole(Moved& moved, std::string_view tail, const JournalSettings& settings) {
  const bool headerFirst = StartsWith(tail, "---");
  const std::size_t firstEnd = tail.find('\n');
  const bool hasText =
      !headerFirst || (firstEnd != std::string_view::npos && firstEnd + 1 < tail.size());
  const bool looksWhole = hasText && EndsWith(tail, "\n");
  if (Now() - moved.changedAt >= settings.quietSeconds) return true;
  if (!looksWhole) return false;
  const auto open = WritersElsewhere(moved);
  moved.blind = !open.has_value();
  moved.quietWait = moved.blind;
  if (moved.blind) return Now() - moved.changedAt >= settings.wholeQuietSeconds;
  return open == false;
}

std::optional<std::string> InboxJournal::ReadAt(Moved& moved, std::int64_t position,
                                                std::int64_t count) {
  if (HeldFile* held = HeldMoved(moved))
    return held->ReadAt(position, static_cast<std::size_t>(count));
  const auto file = files_.OpenBytes(PathOf(moved.name));
  if (!file) return std::nullopt;
  return file->ReadAt(position, static_cast<std::size_t>(count));
}

// A moved file is held open from its first look on: each later look and
// read is one call on the file itself, with no name looked up (on a shared
// drive each folder of a path costs calls over the network), and it stays
// the file the journal moved, whatever comes to its name since.
// Past kMostHeld, further moved files are looked at by name: descriptors
// are few, and a burst may keep many moved files for their grace.
HeldFile* InboxJournal::HeldMoved(const Moved& moved) {
  const auto found = held_.find(moved.name);
  if (found != held_.end()) return found->second.get();
  if (held_.size() >= kMostHeld) return nullptr;
  auto held = files_.Hold(PathOf(moved.name));
  if (!held) return nullptr;
  return (held_[moved.name] = std::move(held)).get();
}

std::optional<FileStat> InboxJournal::LookAt(const Moved& moved) {
  HeldFile* held = HeldMoved(moved);
  if (auto stat = held ? held->Stat() : std::nullopt) return stat;
  return files_.Stat(PathOf(moved.name));
}

// Whether a writer elsewhere still holds a moved file; none where the file
// system cannot tell (another computer's writers, on a shared drive).
std::optional<bool> InboxJournal::WritersElsewhere(const Moved& moved) {
  HeldFile* held = HeldMoved(moved);
  if (!held) return files_.OpenElsewhere(PathOf(moved.name));
  const HeldFile::Writers writers = held->OtherWriters();
  if (writers == HeldFile::Writers::kUnknown) return std::nullopt;
  return writers == HeldFile::Writers::kSome;
}

bool InboxJournal::FinishInFlight() {
  if (!inFlight_) return true;
  Moved* moved = Find(inFlight_->name);
  if (moved && !MarkDone(*moved, inFlight_->end)) return false;
  inFlight_.reset();
  return true;
}

bool InboxJournal::MarkDone(Moved& moved, std::int64_t end) {
  if (!Note("done " + std::to_string(end) + " " + moved.name)) {
    Trouble("Cannot record a finished entry of " + inbox_ + " in " + logPath_);
    return false;
  }
  moved.done = std::max(moved.done, end);
  Untroubled();
  return true;
}

bool InboxJournal::TakeInbox() {
  const auto stat = files_.Stat(inbox_);
  if (!stat) failed_ = failed_ || !files_.Absent(inbox_);
  if (!stat || !stat->isFile || stat->size == 0) return false;
  if (FinishCutShortTake(*stat)) return false;
  const std::string path = hooks_.newMoveName(stem_, NextMoveNumber());
  const std::string name = FileNameOf(path);
  if (!Note("take " + name)) {
    Trouble("Cannot write the journal " + logPath_ + " of " + inbox_);
    return false;
  }
  // The inbox stays, empty, as after a removal.
  if (!files_.MoveAside(inbox_, path)) {
    Trouble("Cannot move " + inbox_ + " to " + path);
    return false;
  }
  Untroubled();
  Moved moved;
  moved.name = name;
  moved_.push_back(std::move(moved));
  return true;
}

// A take cut short after the inbox's file got its moved name, before a new
// empty file took the inbox's name (a crash, or calls that failed), leaves
// one file under both names. Its entries are given out from the moved
// file: the inbox's name only needs its new empty file, and taking the
// file again would give every entry twice. True when the inbox was such a
// file.
bool InboxJournal::FinishCutShortTake(const FileStat& inbox) {
  if (inbox.links < 2) return false;
  const bool known = std::any_of(moved_.begin(), moved_.end(), [&](const Moved& moved) {
    const auto stat = LookAt(moved);
    return stat && stat->fileId == inbox.fileId;
  });
  if (!known) return false;
  if (files_.ReplaceWithEmpty(inbox_)) return true;
  if (files_.Remove(inbox_)) {
    files_.CreateNew(inbox_, "");
    return true;
  }
  Trouble("Cannot empty " + inbox_ + ", whose entries are taken");
  return true;
}

// The number a new moved file's name starts looking from: past every moved
// file kept, so that finding a free name costs one look, not one for each
// moved file kept for late writers.
std::int64_t InboxJournal::NextMoveNumber() const {
  std::int64_t highest = 0;
  for (const Moved& moved : moved_) {
    const auto name = ParseTempName(moved.name);
    if (name && name->kind == TempName::Kind::kMoved) highest = std::max(highest, name->number);
  }
  return highest + 1;
}

// Deletes a moved file whose entries are all done once no writer can still
// add to it.
void InboxJournal::Retire(std::size_t index, const JournalSettings& settings) {
  const Moved& moved = moved_[index];
  const bool stopped = moved.stopAt >= 0 && moved.stopAt <= moved.size;
  const std::int64_t end = stopped ? moved.stopAt : moved.size;
  if (moved.size < 0 || moved.done < end || moved.given < end || moved.links > 1) return;
  if (inFlight_ && inFlight_->name == moved.name) return;
  const auto open = WritersElsewhere(moved);
  moved_[index].blind = !open.has_value();
  if (open == true) return;
  if (!open.has_value() && !stopped && Now() - moved.changedAt < settings.graceSeconds) return;
  // Where no lease answered, the look just before this one was the last.
  const auto stat = open.has_value() ? LookAt(moved) : std::nullopt;
  if (stat && stat->size != moved.size) return;  // grew meanwhile
  // Let go first: where an open file cannot simply lose its name (NFS, SMB)
  // the removal would otherwise leave it behind under another name or as
  // delete-pending.
  held_.erase(moved.name);
  if (!files_.Remove(PathOf(moved.name))) return;
  Note("gone " + moved.name);
  moved_.erase(moved_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!moved_.empty()) return;
  EmptyLog();
  NoteStamp();
}

// Whether every entry of a moved file is given out and done: all that is
// left is to watch it for late writes until it can be deleted.
bool InboxJournal::Settled(const Moved& moved) const {
  const bool stopped = moved.stopAt >= 0 && moved.stopAt <= moved.size;
  const std::int64_t end = stopped ? moved.stopAt : moved.size;
  const bool inFlight = inFlight_ && inFlight_->name == moved.name;
  return moved.size >= 0 && moved.done >= end && moved.given >= end && !inFlight;
}

// Whether a moved file is looked at only now and then, not at every tick:
// all its entries are done and it is only watched for late writes, or its
// last entry waits only for its quiet time because no lease can tell
// whether a writer still holds it. Each look is a call over the network on
// a shared drive; a late entry is taken up at most kSettledLookSeconds
// later, or kLongestLookSeconds where the file is blind.
bool InboxJournal::Spaced(const Moved& moved) const {
  return Settled(moved) || (moved.blind && moved.quietWait);
}

// Sets when a spaced moved file is looked at next: a file a lease can tell
// about at the journal's next look (one for all such files); a blind one
// after twice its last wait (at least kSettledLookSeconds, at most
// kLongestLookSeconds), or when its wait for quiet or grace ends, if sooner.
void InboxJournal::Space(Moved& moved, const JournalSettings& settings) {
  if (!Spaced(moved)) return;
  if (!moved.blind) {
    moved.lookAt = NextLook();
    return;
  }
  moved.lookEvery = std::clamp(moved.lookEvery * 2, kSettledLookSeconds, kLongestLookSeconds);
  const double now = Now();
  const double waitEnds =
      moved.changedAt + (moved.quietWait ? settings.wholeQuietSeconds : settings.graceSeconds);
  moved.lookAt = now + moved.lookEvery;
  if (waitEnds > now) moved.lookAt = std::min(moved.lookAt, waitEnds);
}

// The journal looks at its spaced files together, on a grid of
// kSettledLookSeconds, so that many of them cost one turn, not one each.
double InboxJournal::NextLook() {
  return (std::floor(Now() / kSettledLookSeconds) + 1) * kSettledLookSeconds;
}

// Whether no moved file is due to be looked at (true when there are none).
bool InboxJournal::NothingDue() {
  const double now = Now();
  return std::all_of(moved_.begin(), moved_.end(),
                     [&](const Moved& moved) { return Spaced(moved) && now < moved.lookAt; });
}

// Whether every moved file due to be looked at is blind, spaced and still
// waiting: its time is not up and one look without the log's turn finds it
// unchanged. A file that changed, or whose time is up, needs the turn.
bool InboxJournal::StillWaiting(const JournalSettings& settings) {
  const double now = Now();
  for (Moved& moved : moved_) {
    if (!Spaced(moved)) return false;
    if (now < moved.lookAt) continue;
    const bool stopped = moved.stopAt >= 0 && moved.stopAt <= moved.size;
    const double wait = moved.quietWait ? settings.wholeQuietSeconds : settings.graceSeconds;
    if (!moved.blind || stopped || now - moved.changedAt >= wait) return false;
    const auto stat = files_.Stat(PathOf(moved.name));
    if (!stat || stat->size != moved.size) return false;
    Space(moved, settings);
  }
  return true;
}

void InboxJournal::Trouble(const std::string& what) {
  failed_ = true;
  if (!troubled_) hooks_.notice(what + "; trying again later");
  troubled_ = true;
  backOff_ = std::min(backOff_ == 0 ? 1.0 : backOff_ * 2, kLongestBackOff);
  retryAt_ = Now() + backOff_;
}

void InboxJournal::Untroubled() {
  if (troubled_) hooks_.notice("Inbox " + inbox_ + " is served again");
  troubled_ = false;
  backOff_ = 0;
}

bool InboxJournal::Waiting() {
  const bool waiting = troubled_ && Now() < retryAt_;
  failed_ = failed_ || waiting;
  return waiting;
}

// Seconds on a clock that only goes forward (across midnight too).
double InboxJournal::Now() {
  return forward_.Read(clock_);
}

}  // namespace yav
