// Interface files: mailboxes of dated entries that senders append to and
// the owner reads and removes from the top; and the "SET SOURCE" header
// that names the computer a message comes from.
#pragma once

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "databank/databank.h"
#include "files/inbox_journal.h"
#include "logs/activity_log.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/random.h"
#include "status/status_registry.h"

namespace yav {

struct SourcedText {
  std::string Source;
  std::string Text;
  bool operator==(const SourcedText&) const = default;
};

// Drops one leading and one trailing CR LF, then spaces at both ends.
std::string TrimEntryText(std::string_view text);

class InterfaceFiles {
 public:
  InterfaceFiles(FileSystem& files, ActivityLog& log, Clock& clock, const Environment& environment,
                 Random& random, Databank& data, StatusRegistry& status)
      : files_(files),
        log_(log),
        clock_(clock),
        environment_(environment),
        random_(random),
        data_(data),
        status_(status) {}

  void InitInterfaceFileAccess();
  std::string ResolveFilePath(std::string_view name);
  // Appends one entry: the dated header line, then the text, each ended.
  // False when it could not be written whole (nothing of it stays then).
  bool WriteEntry(std::string_view path, std::string_view text);
  // Creates a file holding one entry, all at once; false when the name is
  // taken (nothing is written then).
  bool CreateEntryFile(std::string_view path, std::string_view text);
  std::string ReadTopEntry(std::string_view path);
  // ReadTopEntry, none when the inbox could not be read (an I/O error);
  // "" when it is missing or holds no text.
  std::optional<std::string> TopEntry(std::string_view path);
  // False when the top entry could not be removed for certain: it (or the
  // whole moved inbox) may then come again.
  bool DeleteTopEntry(std::string_view path);
  std::string NewSwapFileName(std::string_view path);
  // The text of the next whole entry of an inbox this program owns, taken
  // through the inbox's journal ("" when none is ready), as ReadTopEntry
  // gives it. It stays in the journal until FinishEntries, or the next
  // TakeEntry of the same inbox, marks it done.
  std::string TakeEntry(std::string_view path, const JournalSettings& settings);
  // Whether the last TakeEntry could not look at the inbox or its journal
  // (an I/O error, a log that cannot be written), rather than finding none.
  bool TakeFailed() const { return takeFailed_; }
  // Marks every entry given out by TakeEntry as done; false when that could
  // not be recorded (those entries come again).
  bool FinishEntries();
  // Where notices for the administrator go besides the log (standard error).
  void SetNoticeStream(std::ostream& stream) { notices_ = &stream; }
  // The text with a source header in front; an empty or "0.0.0.0" computer
  // becomes the local ID, in the caller's variable too.
  std::string AddSource(std::string& computer, std::string_view text);
  SourcedText SplitSource(std::string_view message);

  static constexpr std::string_view kHeader = "--- Entry by VAZ Default on ";

 private:
  struct Entry {
    std::string bytes;     // header line, text, CR LF
    std::string fraction;  // the clock fraction the header carries
  };
  Entry MakeEntry(std::string_view text);
  void LogWritten(const std::string& path, const Entry& entry, std::string_view text);
  // Writes what followed the top entry to path; false when nothing could be written.
  bool CopyRemainder(const std::string& path, const std::string& swap);
  // Appends to path what arrives in from after copied (its content already
  // there), until no writer holds it (late_writes.h); false when what
  // arrived could not be written.
  bool CarryLateBytes(const std::string& path, const std::string& from, std::string copied);
  // Deletes a moved inbox whose entries are all elsewhere now, or at least
  // empties it; false when neither could be done.
  bool Discard(const std::string& moved);
  // Puts a moved inbox back after a failed removal, merging what senders
  // wrote at its name meanwhile after it.
  void PutBack(const std::string& path, const std::string& swap);
  void Notice(const std::string& text);
  // The first free moved-inbox name "<stem>.<n>.<r>.TMP" (temp_name.h).
  std::string FreeSwapName(const std::string& stem, std::int64_t from);
  bool Logging() const { return log_.InterfaceFileLogEnabled(); }
  void Log(const std::string& text) { log_.WriteLog("VAZ_use.log", text); }

  FileSystem& files_;
  ActivityLog& log_;
  Clock& clock_;
  const Environment& environment_;
  Random& random_;
  Databank& data_;
  StatusRegistry& status_;
  std::string tempDirectory_;
  std::string memoName_;
  std::string memoPath_;
  bool memoSet_ = false;
  std::map<std::string, std::unique_ptr<InboxJournal>> journals_;
  std::ostream* notices_ = &std::cerr;
  bool takeFailed_ = false;
};

}  // namespace yav
