// The journal of one inbox: the inbox is taken whole by moving it into the
// temporary directory, and its entries are given out from the moved files
// one at a time. A small log beside them records each moved file and how
// far its entries are done, so that after a crash the next run goes on where
// the last one stopped: nothing is lost, and only an entry given out but not
// yet finished can come twice.
//
// Nodes of a cluster may share one temporary directory while each has its
// own inbox at the same cluster path: the log and the moved files are named
// "VAZ.<inbox>.<node>.<tag>", the node's ID and a hash of ID and inbox path,
// so each node reads only its own. A log and moved files left under the
// names of earlier builds ("VAZ.<inbox>.<hash of path>.journal" and
// "VAZ.<inbox>.<n>.<r>.TMP") are taken over at start-up.
//
// Writers of other programs take no lock and may hold the inbox open for a
// long time: a moved file is kept, and read again as it grows, until no
// handle elsewhere holds it; an entry at its end is given out only once it
// is whole.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "sharing/temp_name.h"

namespace yav {

// What begins every entry after the first: a header line at a line start.
inline constexpr std::string_view kNextHeader = "\n---";

struct JournalSettings {
  // Entries longer than this are refused unread.
  std::int64_t messageLimit = 16 * 1024 * 1024;
  // How long the last entry of a moved file must stay unchanged before it
  // counts as whole when it has no text yet, or a writer still holds it.
  double quietSeconds = 3.0;
  // The same for a last entry that looks whole (text after its header,
  // ended by a line end) where no lease can tell whether a writer still
  // holds the file: the cluster's writers write an entry's header and text
  // back to back, so a pause this long after a line end ends the entry.
  double wholeQuietSeconds = 1.0;
  // How long a moved file must stay unchanged before it is deleted, where
  // the file system cannot tell whether a writer still holds it.
  double graceSeconds = 10.0;
};

class InboxJournal {
 public:
  struct Hooks {
    // A free path in the temporary directory whose name begins with the
    // stem and a dot, numbered from the given number on.
    std::function<std::string(const std::string& stem, std::int64_t from)> newMoveName;
    std::function<void(const std::string&)> notice;  // said to the administrator
  };

  // node: the ID of the node that owns the inbox ("" when it has none).
  InboxJournal(FileSystem& files, Clock& clock, std::string inbox, std::string tempDirectory,
               const std::string& node, Hooks hooks);

  // The text of the next whole entry (its lines other than the header, each
  // ended with CR LF); none when no entry is ready. The entry given out
  // before is finished first.
  std::optional<std::string> Next(const JournalSettings& settings);
  // Marks the entry given out last as done; false when that could not be
  // recorded (the entry comes again).
  bool Finish();
  // Whether the last Next found no entry because of a fault (an I/O error,
  // a log that cannot be written) rather than an empty inbox.
  bool Failed() const { return failed_; }

 private:
  struct Moved {
    std::string name;        // own name in the temporary directory
    std::int64_t done = 0;   // bytes whose entries are done
    std::int64_t given = 0;  // bytes whose entries were given out
    std::int64_t size = -1;  // size when last seen
    // Names it had when last seen: two while it is the inbox's file too (a
    // take cut short), and it must not go before the inbox has a new file.
    std::uint64_t links = 1;
    std::int64_t stopAt = -1;  // bytes from here on are in the inbox already
    double changedAt = 0;
    // Once spaced (see Spaced): when it is looked at next, and how long the
    // last wait between looks was (0: none since it last changed).
    double lookAt = 0;
    double lookEvery = 0;
    // A lease could not tell whether a writer elsewhere holds it (another
    // computer's, on a shared drive): only time can.
    bool blind = false;
    // Its last entry looks whole and waits only for its quiet time.
    bool quietWait = false;
    std::string buffer;  // bytes from bufferAt on, as read
    std::int64_t bufferAt = 0;
  };
  struct Scan {
    enum Kind { kNotReady, kReady, kEmpty, kTooLong } kind = kNotReady;
    std::string text;
    std::int64_t end = 0;
  };
  struct InFlight {
    std::string name;
    std::int64_t end = 0;
  };

  std::optional<std::string> NextUnlocked(const JournalSettings& settings, bool inboxHolds);
  std::optional<std::string> FromMoved(const JournalSettings& settings, bool lookAtWaiting);
  Scan ScanEntry(Moved& moved, const JournalSettings& settings);
  bool IsWhole(Moved& moved, std::string_view tail, const JournalSettings& settings);
  std::optional<std::string> ReadAt(Moved& moved, std::int64_t position, std::int64_t count);
  HeldFile* HeldMoved(const Moved& moved);
  std::optional<FileStat> LookAt(const Moved& moved);
  std::optional<bool> WritersElsewhere(const Moved& moved);
  bool IsAtName(const std::optional<FileStat>& mine, const std::string& path);
  std::unique_ptr<FileLock> TakeTurn();
  bool HoldLog();
  std::optional<std::string> ReadLog();
  bool EmptyLog();
  bool FinishInFlight();
  bool MarkDone(Moved& moved, std::int64_t end);
  bool TakeInbox();
  bool FinishCutShortTake(const FileStat& inbox);
  std::int64_t NextMoveNumber() const;
  void Retire(std::size_t index, const JournalSettings& settings);
  bool Settled(const Moved& moved) const;
  bool Spaced(const Moved& moved) const;
  void Space(Moved& moved, const JournalSettings& settings);
  double NextLook();
  bool NothingDue();
  bool StillWaiting(const JournalSettings& settings);
  bool Refresh();
  bool Load(bool adoptLeftovers);
  void AdoptLeftovers();
  std::vector<Moved> ParseLog(std::string_view content) const;
  bool IsMovedName(std::string_view name) const;
  void TakeOverLegacyLog();
  bool AdoptLeftover(const std::string& name);
  bool IsOwnMovedName(const TempName& name) const;
  bool IsLegacyMovedName(const TempName& name) const;
  bool TwinJournalHere(const std::vector<DirectoryEntry>& entries) const;
  bool Note(const std::string& line);
  bool RemovePlanted(const std::string& path);
  void NoteStamp();
  bool LogChanged();
  std::optional<FileStat> LogStamp();
  // While idle: whether the log is due to be looked at, and changed.
  bool IdleLogChanged(const std::optional<FileStat>& inbox);
  void Trouble(const std::string& what);
  void Untroubled();
  bool Waiting();
  double Now();
  std::string PathOf(const std::string& name) const { return tempDirectory_ + "\\" + name; }
  Moved* Find(std::string_view name);

  FileSystem& files_;
  Clock& clock_;
  std::string inbox_;
  std::string tempDirectory_;
  std::string logPath_;
  std::string legacyLogPath_;  // the log as earlier builds named it
  std::string prefix_;         // "VAZ.<inbox>.": names of every journal of an inbox of this name
  std::string stem_;           // "VAZ.<inbox>.<node>.<tag>": own log and moved files
  Hooks hooks_;
  std::vector<Moved> moved_;
  // The moved files held open, by name.
  std::map<std::string, std::unique_ptr<HeldFile>> held_;
  std::optional<InFlight> inFlight_;
  std::optional<FileStat> logStamp_;  // the log as this journal last left it
  FileLock* turn_ = nullptr;          // the turn on the log, while it is held
  // The log's facts as the turn found them when it was taken, until the
  // turn first asks whether the log changed: one call less per turn.
  std::optional<FileStat> turnStamp_;
  std::unique_ptr<TurnFile> log_;  // the log, held open for its turns
  double logCheckAt_ = 0;          // when the held log is next checked against its name
  bool logFaulted_ = false;        // a call through the held log failed: opened again next turn
  bool loaded_ = false;
  bool troubled_ = false;
  bool failed_ = false;
  double retryAt_ = 0;
  double backOff_ = 0;
  double idleLogLookAt_ = 0;           // when an idle journal looks at its log next
  std::optional<FileStat> idleInbox_;  // the inbox at the idle journal's last look at its log
  ForwardSeconds forward_;
};

}  // namespace yav
