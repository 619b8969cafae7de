// The journal's log and its files: reading the log back (at start-up and
// when another process has changed it), taking in leftover moved files, and
// writing its lines.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "common/lines.h"
#include "common/text.h"
#include "files/inbox_journal.h"
#include "platform/cluster_path.h"
#include "sharing/file_stamp.h"
#include "sharing/fnv_hash.h"
#include "sharing/leftovers.h"
#include "sharing/temp_name.h"
#include "sharing/turn.h"

namespace yav {

namespace {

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

// Tells apart the logs of inboxes of one name in different directories, or
// of different nodes: FNV-1a of the text in upper case, which stays the same
// across builds.
std::string PathTag(std::string_view path) {
  const std::uint32_t hash = Fnv1a32(Upper(path));
  char text[16];
  std::snprintf(text, sizeof text, "%08X", hash);
  return text;
}

// The node's ID as a word of a file name, followed by a dot ("" without an
// ID): letters, digits, "-" and "_" kept, anything else made "_". Only for
// people reading the directory; the tag beside it tells nodes apart.
std::string NodeWord(std::string_view node) {
  constexpr std::size_t kLongest = 32;
  std::string word;
  for (const char c : node.substr(0, kLongest)) {
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    word += kept ? c : '_';
  }
  return word.empty() ? word : word + ".";
}

}  // namespace

InboxJournal::InboxJournal(FileSystem& files, Clock& clock, std::string inbox,
                           std::string tempDirectory, const std::string& node, Hooks hooks)
    : files_(files),
      clock_(clock),
      inbox_(std::move(inbox)),
      tempDirectory_(std::move(tempDirectory)),
      hooks_(std::move(hooks)) {
  prefix_ = "VAZ." + FileNameOf(inbox_) + ".";
  stem_ = prefix_ + NodeWord(node) + PathTag(node + "\\" + inbox_);
  logPath_ = PathOf(stem_ + ".journal");
  legacyLogPath_ = PathOf(prefix_ + PathTag(inbox_) + ".journal");
}

bool InboxJournal::Refresh() {
  const bool first = !loaded_;
  return !(first || LogChanged()) || Load(first);
}

// False, with nothing changed, when the log cannot be read: what it says
// is done must never be taken for not done.
bool InboxJournal::Load(bool adoptLeftovers) {
  const auto log = ReadLog();
  // A symlink or FIFO planted at the log's name is no log: it goes, and
  // the log starts afresh.
  if (!log) RemovePlanted(logPath_);
  if (!log && !files_.Absent(logPath_)) {
    failed_ = true;
    return false;
  }
  moved_ = ParseLog(log.value_or(""));
  if (adoptLeftovers) TakeOverLegacyLog();
  std::erase_if(moved_, [&](const Moved& m) { return files_.Absent(PathOf(m.name)); });
  // Another process of the node may have retired a moved file and taken a
  // new one under its name: a held file no longer at its name is let go.
  std::erase_if(held_, [&](const auto& held) {
    return !Find(held.first) || !IsAtName(held.second->Stat(), PathOf(held.first));
  });
  // Only names of files that are gone (a take that a crash cut short before
  // its move): the log starts afresh, as after its last file.
  if (moved_.empty() && log && !log->empty()) EmptyLog();
  for (Moved& moved : moved_) {
    moved.given = moved.done;
    if (inFlight_ && inFlight_->name == moved.name)
      moved.given = std::max(moved.given, inFlight_->end);
  }
  loaded_ = true;
  NoteStamp();
  if (adoptLeftovers) AdoptLeftovers();
  return true;
}

// A log line names one of this inbox's moved files: a plain name in the
// temporary directory, never a path. Any node can write a shared drive,
// and a name such as "..\EVIL\victim" must not lead the journal to read
// and delete a file elsewhere.
bool InboxJournal::IsMovedName(std::string_view name) const {
  return StartsWith(name, prefix_) && EndsWith(name, ".TMP") &&
         name.find_first_of("\\/") == std::string_view::npos && !HasControlCharacter(name);
}

std::vector<InboxJournal::Moved> InboxJournal::ParseLog(std::string_view content) const {
  std::vector<Moved> moved;
  const auto find = [&](std::string_view name) {
    return std::find_if(moved.begin(), moved.end(), [&](const Moved& m) { return m.name == name; });
  };
  ForEachLine(content.substr(0, content.rfind('\n') + 1), [&](LineRef line) {
    const JournalLine parsed = ParseJournalLine(line.text);
    if (!IsMovedName(parsed.name)) return true;
    auto known = find(parsed.name);
    if (parsed.verb == "take" && known == moved.end()) {
      moved.push_back(Moved{});
      moved.back().name = parsed.name;
      return true;
    }
    if (known == moved.end()) return true;
    if (parsed.verb == "done") known->done = std::max(known->done, parsed.number);
    if (parsed.verb == "stop") known->stopAt = parsed.number;
    if (parsed.verb == "gone") moved.erase(known);
    return true;
  });
  return moved;
}

// The log an earlier build kept for this inbox, named after its path alone:
// its moved files join this journal, as far as they were done, each in one
// append, and the old log goes.
void InboxJournal::TakeOverLegacyLog() {
  if (legacyLogPath_ == logPath_ || !files_.Stat(legacyLogPath_)) return;
  const auto lock = TakeFileTurn(files_, legacyLogPath_);  // an earlier build's reader may hold it
  const auto content = files_.ReadAll(legacyLogPath_);
  if (!content) return;
  for (const Moved& old : ParseLog(*content)) {
    if (Find(old.name) || !files_.Stat(PathOf(old.name))) continue;
    std::string lines = "take " + old.name;
    if (old.done > 0) lines += "\r\ndone " + std::to_string(old.done) + " " + old.name;
    if (old.stopAt >= 0) lines += "\r\nstop " + std::to_string(old.stopAt) + " " + old.name;
    if (!Note(lines)) return;  // the old log stays for the next start
    moved_.push_back(old);
  }
  files_.Remove(legacyLogPath_);
}

// Moved files of this inbox that the log does not know: left by a removal
// or a take that a crash cut short, or by an earlier build. Their entries
// join the journal.
void InboxJournal::AdoptLeftovers() {
  const auto listing = ListLeftovers(files_, tempDirectory_, [&](const TempName& name) {
    return IsOwnMovedName(name) || IsLegacyMovedName(name);
  });
  if (!listing) return;
  // Names of earlier builds carry no node: whose such a leftover is cannot
  // be told while another journal of an inbox of this name lives here.
  const bool legacyToo = !TwinJournalHere(listing->entries);
  for (const LeftoverFile& leftover : listing->own) {
    if (Find(leftover.name)) continue;
    if (IsOwnMovedName(leftover.temp) || legacyToo) AdoptLeftover(leftover.name);
  }
}

// Takes one leftover into the journal. When the inbox already holds its
// last entry, a removal copied what followed the first entry back before it
// stopped (later removals may have taken some of it since): only the first
// entry is taken from it.
bool InboxJournal::AdoptLeftover(const std::string& name) {
  if (HeldElsewhere(files_, PathOf(name))) return false;  // a removal going on now
  const auto content = files_.ReadAll(PathOf(name));
  const std::size_t second = content ? SecondEntryAt(*content) : std::string::npos;
  const auto inbox =
      second == std::string::npos ? std::optional<std::string>("") : files_.ReadAll(inbox_);
  if (!inbox && !files_.Absent(inbox_)) return false;  // cannot tell yet
  if (!content || !Note("take " + name)) return false;
  Moved moved;
  moved.name = name;
  const std::size_t last = second == std::string::npos ? second : content->rfind(kNextHeader) + 1;
  if (second != std::string::npos && inbox &&
      inbox->find(std::string_view(*content).substr(last)) != std::string::npos &&
      Note("stop " + std::to_string(second) + " " + name)) {
    moved.stopAt = static_cast<std::int64_t>(second);
  }
  moved_.push_back(std::move(moved));
  return true;
}

bool InboxJournal::IsOwnMovedName(const TempName& name) const {
  return name.kind == TempName::Kind::kMoved && name.stem == stem_;
}

// "VAZ.<inbox>.<n>.<r>.TMP", n and r hexadecimal: a swap name of a top-entry
// removal, or a moved file of an earlier build.
bool InboxJournal::IsLegacyMovedName(const TempName& name) const {
  return name.kind == TempName::Kind::kMoved && name.stem == prefix_.substr(0, prefix_.size() - 1);
}

bool InboxJournal::TwinJournalHere(const std::vector<DirectoryEntry>& entries) const {
  const std::string ownLog = FileNameOf(logPath_);
  const std::string legacyLog = FileNameOf(legacyLogPath_);
  return std::any_of(entries.begin(), entries.end(), [&](const DirectoryEntry& entry) {
    const std::string& name = entry.name;
    return StartsWith(name, prefix_) && EndsWith(name, ".journal") && name != ownLog &&
           name != legacyLog;
  });
}

bool InboxJournal::Note(const std::string& line) {
  if (log_) {
    const bool written = log_->AppendEntry(line + "\r\n");
    logFaulted_ = logFaulted_ || !written;
    NoteStamp();
    return written;
  }
  bool written = files_.AppendEntry(logPath_, line + "\r\n");
  if (!written && RemovePlanted(logPath_)) written = files_.AppendEntry(logPath_, line + "\r\n");
  NoteStamp();
  return written;
}

// Something other than a file at one of the journal's own names (a symlink
// or a FIFO that another node put on the shared drive) is never opened: it
// is removed, so that the name serves again. True when it was.
bool InboxJournal::RemovePlanted(const std::string& path) {
  const auto stat = files_.Stat(path);
  if (!stat || stat->isFile || stat->isDirectory || !files_.Remove(path)) return false;
  hooks_.notice("Removed " + path + ", which was not a file");
  return true;
}

void InboxJournal::NoteStamp() {
  turnStamp_.reset();
  logStamp_ = LogStamp();
}

bool InboxJournal::LogChanged() {
  auto stamp = std::exchange(turnStamp_, std::nullopt);
  if (!stamp) stamp = LogStamp();
  return !SameStamp(stamp, logStamp_);
}

// The log's facts: through the turn while it is held (one call on the open
// log, where a look at its name costs a call per folder over the network
// on a shared drive), else by its name.
std::optional<FileStat> InboxJournal::LogStamp() {
  if (auto stat = turn_ ? turn_->Stat() : std::nullopt) return stat;
  return files_.Stat(logPath_);
}

// How often an idle journal looks whether another process of the node (a
// `yavctl receive`) changed its log: on S: every look is a call over the
// network, and a message arriving is looked for at every poll anyway.
constexpr double kIdleLogLookSeconds = 2.0;

// Another process changes the log of an idle journal only by taking the
// inbox, which leaves a new inbox behind: while the inbox's stamp is the one
// of the last look, the log is not looked at.
bool InboxJournal::IdleLogChanged(const std::optional<FileStat>& inbox) {
  const double now = Now();
  if (now < idleLogLookAt_ || SameStamp(inbox, idleInbox_)) return false;
  idleLogLookAt_ = now + kIdleLogLookSeconds;
  idleInbox_ = inbox;
  return LogChanged();
}

// How often the held log is checked against its name: only a log deleted or
// replaced shows in the held file itself.
constexpr double kLogCheckSeconds = 1.0;

// The turn on the log, through the held log where it can be had, else by
// its name.
std::unique_ptr<FileLock> InboxJournal::TakeTurn() {
  for (int tries = 0; tries < 2 && HoldLog(); ++tries) {
    auto lock = log_->Take();
    if (!lock) {  // no lock through it: by name, and held again a second later
      log_.reset();
      break;
    }
    // A log deleted or replaced while held has no name left: its turn
    // would keep nobody out.
    const auto stat = lock->Stat();
    if (stat && stat->links > 0) {
      turnStamp_ = stat;
      return lock;
    }
    lock.reset();
    log_.reset();
    logCheckAt_ = 0;  // the log at the name is held at once
  }
  return TakeFileTurn(files_, logPath_);
}

// Holds the log open, found again by its name when a second has passed and
// the file at the name is another one (moved away, or its folder
// replaced). False when it cannot be held: a file system that holds no
// file for turns (a local disk) is asked again a second later.
bool InboxJournal::HoldLog() {
  const double now = Now();
  // A held log whose read or write failed may have gone bad for good (a
  // network file system's handle lost in a reconnect): it is opened again.
  if (logFaulted_) {
    log_.reset();
    logFaulted_ = false;
    logCheckAt_ = 0;
  }
  if (now < logCheckAt_) return log_ != nullptr;
  if (log_ && !IsAtName(log_->Stat(), logPath_)) log_.reset();
  if (!log_) log_ = files_.HoldForTurns(logPath_);
  logCheckAt_ = now + kLogCheckSeconds;
  return log_ != nullptr;
}

std::optional<std::string> InboxJournal::ReadLog() {
  if (!log_) return files_.ReadAll(logPath_);
  auto content = log_->ReadAll();
  logFaulted_ = logFaulted_ || !content;
  return content;
}

bool InboxJournal::EmptyLog() {
  if (!log_) return files_.Overwrite(logPath_, "");
  const bool emptied = log_->Empty();
  logFaulted_ = logFaulted_ || !emptied;
  return emptied;
}

bool InboxJournal::IsAtName(const std::optional<FileStat>& mine, const std::string& path) {
  const auto named = files_.Stat(path);
  return mine && named && mine->fileId == named->fileId;
}

InboxJournal::Moved* InboxJournal::Find(std::string_view name) {
  for (Moved& moved : moved_) {
    if (moved.name == name) return &moved;
  }
  return nullptr;
}

}  // namespace yav
