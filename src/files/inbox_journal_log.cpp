// The journal's log and its files: reading the log back (at start-up and
// when another process has changed it), taking in leftover moved files, and
// writing its lines.
#include <algorithm>
#include <cstdio>

#include "common/lines.h"
#include "common/text.h"
#include "files/inbox_journal.h"
#include "platform/cluster_path.h"

namespace yav {

namespace {

bool SameStamp(const std::optional<FileStat>& a, const std::optional<FileStat>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->size == b->size && a->fileId == b->fileId && a->modifiedSeconds == b->modifiedSeconds &&
         a->modifiedNanoseconds == b->modifiedNanoseconds;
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

void InboxJournal::Refresh() {
  const bool first = !loaded_;
  if (first || LogChanged()) Load(first);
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

bool InboxJournal::LogChanged() {
  return !SameStamp(files_.Stat(logPath_), logStamp_);
}

InboxJournal::Moved* InboxJournal::Find(std::string_view name) {
  for (Moved& moved : moved_) {
    if (moved.name == name) return &moved;
  }
  return nullptr;
}

}  // namespace yav
