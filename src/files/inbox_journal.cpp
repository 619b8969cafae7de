#include "files/inbox_journal.h"

#include <algorithm>
#include <cstdio>

#include "common/lines.h"
#include "common/text.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

constexpr std::int64_t kChunk = 16 * 1024;
constexpr std::int64_t kHeaderAllowance = 1024;  // the header line beside the text
constexpr double kLongestBackOff = 30.0;
constexpr std::string_view kNextHeader = "\n---";

bool SameStamp(const std::optional<FileStat>& a, const std::optional<FileStat>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->size == b->size && a->fileId == b->fileId && a->modifiedSeconds == b->modifiedSeconds &&
         a->modifiedNanoseconds == b->modifiedNanoseconds;
}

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

// Where the second entry of a file begins (the first header and anything
// before it belong to the first); npos when there is none.
std::size_t SecondEntryAt(std::string_view content) {
  std::size_t first = StartsWith(content, "---") ? 0 : content.find(kNextHeader);
  if (first == std::string_view::npos) return first;
  if (first != 0) ++first;
  const std::size_t second = content.find(kNextHeader, first);
  return second == std::string_view::npos ? second : second + 1;
}

// A line of the journal's log: "take NAME", "gone NAME", "done END NAME" or
// "stop END NAME" (names may hold blanks, so they come last).
struct JournalLine {
  std::string_view verb;
  std::int64_t number = 0;
  std::string_view name;
};

JournalLine ParseJournalLine(std::string_view line) {
  JournalLine parsed;
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return parsed;
  parsed.verb = line.substr(0, blank);
  std::string_view rest = line.substr(blank + 1);
  if (parsed.verb == "done" || parsed.verb == "stop") {
    const std::size_t next = rest.find(' ');
    if (next == std::string_view::npos) return JournalLine{};
    parsed.number = LenientNumber(rest.substr(0, next));
    rest = rest.substr(next + 1);
  }
  parsed.name = rest;
  return parsed;
}

// Tells apart the logs of inboxes of one name in different directories:
// FNV-1a of the path in upper case, which stays the same across builds.
std::string PathTag(std::string_view path) {
  std::uint32_t hash = 2166136261U;
  for (const char c : Upper(path)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08X", hash);
  return text;
}

}  // namespace

InboxJournal::InboxJournal(FileSystem& files, Clock& clock, std::string inbox,
                           std::string tempDirectory, Hooks hooks)
    : files_(files),
      clock_(clock),
      inbox_(std::move(inbox)),
      tempDirectory_(std::move(tempDirectory)),
      hooks_(std::move(hooks)) {
  prefix_ = "VAZ." + FileNameOf(inbox_) + ".";
  logPath_ = tempDirectory_ + "\\" + prefix_ + PathTag(inbox_) + ".journal";
}

std::optional<std::string> InboxJournal::Next(const JournalSettings& settings) {
  if (loaded_ && moved_.empty() && !inFlight_ && !troubled_) {
    const auto inbox = files_.Stat(inbox_);
    const bool nothing = !inbox || !inbox->isFile || inbox->size == 0;
    if (nothing && SameStamp(files_.Stat(logPath_), logStamp_)) return std::nullopt;
  }
  const auto lock = files_.LockRecords(logPath_);
  return NextUnlocked(settings);
}

void InboxJournal::Finish() {
  if (!inFlight_) return;
  const auto lock = files_.LockRecords(logPath_);
  Refresh();
  FinishInFlight();
}

std::optional<std::string> InboxJournal::NextUnlocked(const JournalSettings& settings) {
  Refresh();
  if (Waiting() || !FinishInFlight()) return std::nullopt;
  if (auto text = FromMoved(settings)) return text;
  if (Waiting() || !TakeInbox()) return std::nullopt;
  return FromMoved(settings);
}

std::optional<std::string> InboxJournal::FromMoved(const JournalSettings& settings) {
  for (std::size_t index = 0; index < moved_.size();) {
    Moved& moved = moved_[index];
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
    if (moved_.size() == before) ++index;
  }
  return std::nullopt;
}

InboxJournal::Scan InboxJournal::ScanEntry(Moved& moved, const JournalSettings& settings) {
  const auto stat = files_.Stat(PathOf(moved.name));
  if (!stat) return {};
  if (stat->size != moved.size) moved.size = stat->size, moved.changedAt = Now();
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
      if (!chunk) return {};
      moved.buffer += *chunk;
      continue;
    }
    if (scan.kind == Scan::kReady && scan.text.empty()) scan.kind = Scan::kEmpty;
    return scan;
  }
}

// Whether the last entry of a moved file is whole. One that looks whole
// (text after its header, ended by a line end) is whole once no writer
// holds the file or it has been quiet a while; one that has no text yet, or
// whose last line is not ended, only after the quiet time: a writer may be
// between its header and its text.
bool InboxJournal::IsWhole(const Moved& moved, std::string_view tail,
                           const JournalSettings& settings) {
  const bool headerFirst = StartsWith(tail, "---");
  const std::size_t firstEnd = tail.find('\n');
  const bool hasText =
      !headerFirst || (firstEnd != std::string_view::npos && firstEnd + 1 < tail.size());
  const bool looksWhole = hasText && EndsWith(tail, "\n");
  if (Now() - moved.changedAt >= settings.quietSeconds) return true;
  return looksWhole && files_.OpenElsewhere(PathOf(moved.name)) == false;
}

std::optional<std::string> InboxJournal::ReadAt(Moved& moved, std::int64_t position,
                                                std::int64_t count) {
  const auto file = files_.OpenBytes(PathOf(moved.name));
  if (!file) return std::nullopt;
  return file->ReadAt(position, static_cast<std::size_t>(count));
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
  if (!stat || !stat->isFile || stat->size == 0) return false;
  const std::string path = hooks_.newMoveName();
  const std::string name = FileNameOf(path);
  if (!Note("take " + name)) {
    Trouble("Cannot write the journal " + logPath_ + " of " + inbox_);
    return false;
  }
  if (!files_.Rename(inbox_, path)) {
    Trouble("Cannot move " + inbox_ + " to " + path);
    return false;
  }
  Untroubled();
  files_.CreateNew(inbox_, "");  // the inbox stays, empty, as after a removal
  Moved moved;
  moved.name = name;
  moved_.push_back(std::move(moved));
  return true;
}

// Deletes a moved file whose entries are all done once no writer can still
// add to it.
void InboxJournal::Retire(std::size_t index, const JournalSettings& settings) {
  const Moved& moved = moved_[index];
  const bool stopped = moved.stopAt >= 0 && moved.stopAt <= moved.size;
  const std::int64_t end = stopped ? moved.stopAt : moved.size;
  if (moved.size < 0 || moved.done < end || moved.given < end) return;
  if (inFlight_ && inFlight_->name == moved.name) return;
  const auto open = files_.OpenElsewhere(PathOf(moved.name));
  if (open == true) return;
  if (!open.has_value() && !stopped && Now() - moved.changedAt < settings.graceSeconds) return;
  const auto stat = files_.Stat(PathOf(moved.name));
  if (stat && stat->size != moved.size) return;  // grew meanwhile
  if (!files_.Remove(PathOf(moved.name))) return;
  Note("gone " + moved.name);
  moved_.erase(moved_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!moved_.empty()) return;
  files_.Overwrite(logPath_, "");
  NoteStamp();
}

void InboxJournal::Refresh() {
  const bool first = !loaded_;
  if (first || !SameStamp(files_.Stat(logPath_), logStamp_)) Load(first);
}

void InboxJournal::Load(bool adoptLeftovers) {
  moved_.clear();
  const std::string content = files_.ReadAll(logPath_).value_or("");
  const std::string_view whole = std::string_view(content).substr(0, content.rfind('\n') + 1);
  ForEachLine(whole, [&](LineRef line) {
    const JournalLine parsed = ParseJournalLine(line.text);
    Moved* moved = Find(parsed.name);
    if (parsed.verb == "take" && !moved) {
      moved_.push_back(Moved{});
      moved_.back().name = parsed.name;
    }
    if (!moved) return true;
    if (parsed.verb == "done") moved->done = std::max(moved->done, parsed.number);
    if (parsed.verb == "stop") moved->stopAt = parsed.number;
    if (parsed.verb == "gone") moved_.erase(moved_.begin() + (moved - moved_.data()));
    return true;
  });
  std::erase_if(moved_, [&](const Moved& m) { return !files_.Stat(PathOf(m.name)); });
  for (Moved& moved : moved_) {
    moved.given = moved.done;
    if (inFlight_ && inFlight_->name == moved.name)
      moved.given = std::max(moved.given, inFlight_->end);
  }
  loaded_ = true;
  NoteStamp();
  if (adoptLeftovers) AdoptLeftovers();
}

// Moved files of this inbox that the log does not know: left by a removal
// or a take that a crash cut short. Their entries join the journal; when
// the inbox already holds what followed the first entry (a removal that
// stopped after copying it back), only the first entry is taken from them.
void InboxJournal::AdoptLeftovers() {
  const auto entries = files_.List(tempDirectory_);
  if (!entries) return;
  const std::string ownLog = FileNameOf(logPath_);
  for (const DirectoryEntry& entry : *entries) {
    // Another inbox of the same name has a journal here: whose a leftover
    // is cannot be told, so none is taken.
    const std::string& name = entry.name;
    if (StartsWith(name, prefix_) && EndsWith(name, ".journal") && name != ownLog) return;
  }
  for (const DirectoryEntry& entry : *entries) {
    const std::string& name = entry.name;
    if (!entry.isFile || !StartsWith(name, prefix_) || !EndsWith(name, ".TMP") || Find(name)) {
      continue;
    }
    if (files_.OpenElsewhere(PathOf(name)) == true) continue;  // a removal going on now
    const auto content = files_.ReadAll(PathOf(name));
    if (!content || !Note("take " + name)) continue;
    Moved moved;
    moved.name = name;
    const std::size_t second = SecondEntryAt(*content);
    const std::string inbox = files_.ReadAll(inbox_).value_or("");
    if (second != std::string::npos &&
        inbox.find(std::string_view(*content).substr(second)) != std::string::npos &&
        Note("stop " + std::to_string(second) + " " + name)) {
      moved.stopAt = static_cast<std::int64_t>(second);
    }
    moved_.push_back(std::move(moved));
  }
}

bool InboxJournal::Note(const std::string& line) {
  const bool written = files_.AppendEntry(logPath_, line + "\r\n");
  NoteStamp();
  return written;
}

void InboxJournal::NoteStamp() {
  logStamp_ = files_.Stat(logPath_);
}

void InboxJournal::Trouble(const std::string& what) {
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
  return troubled_ && Now() < retryAt_;
}

// Seconds on a clock that only goes forward (across midnight too).
double InboxJournal::Now() {
  const float reading = SecondsSinceMidnight(clock_.Now());
  if (clockBase_ < 0) {
    clockBase_ = 0;
  } else {
    clockBase_ += ElapsedSeconds(lastReading_, reading);
  }
  lastReading_ = reading;
  return clockBase_;
}

InboxJournal::Moved* InboxJournal::Find(std::string_view name) {
  for (Moved& moved : moved_) {
    if (moved.name == name) return &moved;
  }
  return nullptr;
}

}  // namespace yav
