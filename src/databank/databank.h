// The databank engine: text key/value files shared with the other programs
// of the cluster, with results cached and validated by file stamps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "databank/databank_caches.h"
#include "logs/activity_log.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "sharing/file_stamp.h"
#include "sharing/leftovers.h"
#include "sharing/replaced_file_watch.h"

namespace yav {

// The node's root databank: where every other databank and inbox is found.
inline constexpr const char* kRootDatabank = "C:\\FileLoc";

// Serial key of a list element: the prefix followed by the number.
std::string SerialKey(std::string_view prefix, std::int64_t number);
// The number that follows a key's leading letters (codes from "A" up); 0 when none.
std::int64_t SerialOfKey(std::string_view key);

class Databank {
 public:
  Databank(FileSystem& files, ActivityLog& log, Clock& clock, const Environment& environment)
      : files_(files), log_(log), clock_(clock), environment_(environment) {}
  // Carries over what is due of the replaced files still watched; the rest
  // stays on the disk for the next engine that reads their databanks.
  ~Databank();
  Databank(const Databank&) = delete;
  Databank& operator=(const Databank&) = delete;

  // Fixes the temporary directory for swap files, agreed with the cluster
  // through the root databank, and the run path for bare names.
  void InitDatabankAccess();
  // The temporary directory agreed with the cluster: the root databank's
  // "Temporary path", else "YAV", "TEMP", "TMP", else the executable's
  // directory; a directory not yet in the root databank is stored there.
  std::string AgreedTemporaryDirectory();
  // Makes sure the databank exists and carries its two marker entries.
  void CreateDatabank(std::string_view name);
  // Deletes the databank file, or only marks it deleted when it asks for that.
  void DeleteDatabank(std::string_view name);

  // The value of the first entry of key (any letter case); "" when absent.
  // May wait: while another writer's rewrite of the databank is going on,
  // for its end (up to 7 s, when its swap file is set aside). May write:
  // a replaced file that is due is let go (its late writes carried into
  // its databank, the file deleted), and an entry with an empty value is
  // removed.
  std::string Query(std::string_view databank, std::string_view key);
  // Query, telling a databank that cannot be read (none) from an absent
  // key (""): what decides whether a default may be written.
  std::optional<std::string> Lookup(std::string_view databank, std::string_view key);
  // Writes value under key by the cheapest sound method; "" removes the key.
  // May wait: for this program's databank turn (up to 7 s) and for another
  // writer's rewrite (up to 7 s each time one is met). Writes besides the
  // databank: a replaced file that is due is let go, and a rewrite keeps
  // the file it replaces beside the databank.
  void Set(std::string_view databank, std::string_view key, std::string_view value);
  // Set, only while the key still reads seen (read afresh, after any rewrite
  // in progress): how a caller stores a default without overwriting a value
  // that a read during another program's rewrite missed. True when the key
  // holds value afterwards.
  bool SetUnlessChanged(std::string_view databank, std::string_view key, std::string_view seen,
                        std::string_view value);
  // Why Set refuses a key ("=" or a line break in it); "" when it takes it.
  static std::string KeyProblem(std::string_view key);
  void RemoveEntry(std::string_view databank, std::string_view key);
  // Rewrites the whole databank through its swap file, as every rewrite
  // does: transform gets the previous content and gives the new one. When
  // the rewrite cannot be done the previous content stays.
  enum class RewriteOutcome { kDone, kMissing, kFailed };
  RewriteOutcome Rewrite(std::string_view databank,
                         const std::function<std::string(const std::string&)>& transform);
  // The swap file path of a databank, once no rewrite holds it.
  std::string AllocateSwap(std::string_view databank);

  // Lists of serial-numbered keys (prefix followed by 1, 2, 3, ...).
  std::string FindEntry(std::string_view databank, std::string_view text);
  std::string FindSerial(std::string_view databank, std::string_view prefix,
                         std::string_view value);
  std::int64_t FindSerialNumber(std::string_view databank, std::string_view prefix,
                                std::string_view value);
  std::int64_t FirstFreeSerial(std::string_view databank, std::string_view prefix);
  void AppendSerial(std::string_view databank, std::string_view prefix, std::string_view value);
  void RemoveSerialByValue(std::string_view databank, std::string_view prefix,
                           std::string_view value);
  void RemoveSerialByNumber(std::string_view databank, std::string_view prefix,
                            std::int64_t number);
  void RemoveAllSerials(std::string_view databank, std::string_view prefix);
  void SimpleAddSerial(std::string_view databank, std::string_view prefix, std::string_view value,
                       std::int64_t number);

  // The entry on a line (counted from 1 over every line); empty when none.
  DatabankEntry QueryByLineNumber(std::string_view databank, std::int64_t number);
  // The number of lines, not counting a final empty one.
  std::int64_t LineCount(std::string_view databank);

  // The file path of a databank name: a name with ":" is a full path, any
  // other is taken relative to the run path; "" for a directory or no name.
  std::string ResolveDatabankPath(std::string_view name);
  // A path in directory, named by a whole number, at which no file exists.
  // The caller's directory is trimmed and gets its trailing backslash.
  std::string NextFreeName(std::string& directory);
  // Clears every cache slot of the databank or key called name; the caller's
  // variable receives the name trimmed and upper-cased.
  void ForgetCachedDatabank(std::string& name);
  void ClearDatabankCaches() { caches_.ClearAll(); }

  std::optional<FileStamp> Stamp(const std::string& path) { return StampOf(files_, path); }

  // Waits (a few seconds at most) until every replaced file this engine
  // watches is let go by its writers, carrying what they wrote late into
  // the databank: how a run that rewrote databanks ends cleanly.
  void SettleReplacedFiles();
  // How many replaced files this engine watches now.
  std::size_t WatchedReplacedFiles() const { return oldFiles_.size(); }

  const std::string& DatabankTempDirectory() const { return tempDirectory_; }
  const std::string& DatabankRunPath() const { return runPath_; }
  const DatabankCaches& Caches() const { return caches_; }
  bool LogEnabled() const { return log_.DatabankLogEnabled(); }

 private:
  struct SetTrail;
  // kRetry: the file changed under the write, which must start again.
  enum class SetOutcome { kWritten, kAlreadyThere, kFailed, kRetry };
  // The outcome of taking a databank's swap name: the swap file then holds
  // a copy of the databank's previous content; the databank's own file is
  // kept open by this engine.
  struct SwapClaim {
    enum State { kClaimed, kNoFile, kFailed } state;
    std::string swap;
    std::unique_ptr<HeldFile> held;
    std::string previous;
    std::uint64_t fileId = 0;  // the identity of the held file
  };

  // databank_query.cpp: reading
  std::string QueryPass(const std::string& databank, const std::string& key, bool afterRewrite);
  // The value of key read afresh (no cache), once any rewrite is over.
  std::optional<std::string> FreshValue(const std::string& databank, const std::string& path,
                                        const std::string& key);

  // databank_set.cpp: writing one key
  SetOutcome SetValue(const std::string& databank, const std::string& key,
                      const std::string& value);
  SetOutcome WriteValue(const std::string& databank, const std::string& path,
                        const std::string& key, const std::string& value, SetTrail& rewrite);
  SetOutcome StandardMethod(const std::string& databank, const std::string& path,
                            const std::string& key, const std::string& value, SetTrail& rewrite);
  // Overwrites the changed bytes of the value room of a line that is still
  // where the scan found it.
  bool Inscribe(const std::string& path, std::int64_t lineStart, std::string_view line,
                const std::string& padded, int& inscribed);
  // Whether the first entry of key in the file holds value.
  bool Holds(const std::string& path, const std::string& key, const std::string& value);
  // Whether the file now at path has line at lineStart (after an inscription).
  bool LineStillAt(const std::string& path, std::int64_t lineStart, const std::string& line);
  void RememberWrite(const std::string& path, const std::string& key, const std::string& value);
  // Appends one line, starting a new line when the file's last one is unended.
  bool AppendEntryLine(const std::string& path, const std::string& line);
  // Whether the file's last line has no line end yet.
  bool LastLineUnended(const std::string& path);

  // databank_serials.cpp
  // Removes element number of a gap-free list of last elements, moving the
  // last element into its place.
  void RemoveSerial(const std::string& databank, const std::string& prefix, std::int64_t number,
                    std::int64_t last);

  // databank_rewrite.cpp: a rewrite through the swap file
  // Rewrites the databank through its swap file; the new content comes
  // from transform, whatever a writer adds to the old file meanwhile is
  // carried over.
  RewriteOutcome Replace(const std::string& databank, const std::string& path,
                         const std::function<std::string(const std::string&)>& transform);
  // Puts the new content of a rewrite in place of the databank, on the disk
  // before it takes the name.
  bool InstallRewrite(const std::string& path, const std::string& content);
  // Waits until no writer holds the replaced file, then carries what was
  // written into it after it was read over into the databank.
  // Returns the old file's content as last read (base when unreadable).
  std::string CarryLateChanges(const std::string& path, HeldFile& old, std::string base,
                               const std::string& installed);
  // skipPresent: a late line the databank already holds word for word is
  // not added again (a carry that may have been done once before a crash).
  void MergeLate(const std::string& path, const std::string& base, const std::string& now,
                 const std::string& installed, bool skipPresent = false);

  // databank_swap.cpp: the swap file
  std::string SwapPath(const std::string& databank);
  // AllocateSwap, telling whether the swap name is free.
  bool AwaitSwap(const std::string& databank, std::string& swap);
  // Waits while the swap file exists, up to the time-out; false when it
  // still stands after that.
  bool WaitForSwap(const std::string& swap);
  // Whether a rewrite of the databank is in progress, and if so, waits for
  // its end (up to the swap time-out).
  bool WaitForRewrite(const std::string& databank);
  // Whether the databank file exists once any rewrite in progress is over.
  bool FileAfterRewrites(const std::string& databank, const std::string& path);
  // Moves an expired swap file aside so that its content is kept.
  void SetExpiredSwapAside(const std::string& swap);
  SwapClaim ClaimSwap(const std::string& databank, const std::string& path);
  // Makes the swap file exclusively, with a copy of the databank.
  SwapClaim ClaimSwapByCopy(const std::string& path, const std::string& swap);

  // databank_recovery.cpp
  // Renames file to "<stem>.REC<n>", the first free n, for `yavctl recover`.
  void KeepForRecovery(const std::string& file, const std::string& stem);

  // databank_replaced_files.cpp: the replaced-file watch
  // Gives the databank's file a second name of its own beside it, to keep
  // it by once it is replaced; "" when it cannot.
  std::string NameReplacedFile(const std::string& databank, const std::string& path,
                               const SwapClaim& claim);
  // A replaced file watched after its rewrite.
  struct OldFile {
    std::string databank;  // as the rewrite was asked for it
    std::string path;      // the databank's path
    std::string name;      // where the replaced file is kept; "" when it has no name
    std::unique_ptr<HeldFile> held;
    std::optional<std::string> base;  // what has been carried; none: told by the name
    WatchTimes times;
  };
  // Lets the swap file go and watches the replaced file (held, and known
  // by the name kept beside the databank unless that is ""), renamed to
  // tell what has been carried from it.
  void KeepReplacedFile(const std::string& databank, const std::string& path,
                        const std::string& swap, std::string kept, std::unique_ptr<HeldFile> held,
                        std::string carried);
  // "<directory>\DSP.<folder>.<file>" beside the databank at path; "" when
  // the path has no directory part.
  std::string KeptStem(const std::string& databank, const std::string& path);
  // Renames a kept file to tell that carried has been carried; "" (and the
  // name removed) when it cannot.
  std::string RenameKept(const std::string& kept, const std::string& path,
                         const std::string& carried);
  // Looks at the watched files that are due (all of them with force, which
  // is only for the last look before a watch is given up).
  void LookAtReplacedFiles(bool force);
  // True when the old file is done with (carried and deleted, or gone).
  bool SettleReplaced(OldFile& old, double now, bool force);
  // Carries what was written into the old file late, then deletes it.
  void CarryReplaced(OldFile& old);
  // Notes the file met at path; when it is one this engine has not met
  // there before and look is set, watches the replaced files that other
  // engines kept for path.
  void AdoptReplacedFiles(const std::string& path, std::uint64_t fileId, bool look);
  // Watches the replaced files kept for path that this engine does not yet.
  void AdoptLeftovers(const std::string& path);
  // Moves a ".NEW<n>" file of the databank that a rewrite which died left
  // aside for recovery.
  void SetDeadRewriteAside(const std::string& name, const std::optional<FileStat>& databank);
  // Removes the swap file of the databank at path when a rewrite of this
  // program left it behind and died; kept: the files its rewrites keep
  // beside it (leftovers.h).
  void RemoveDeadSwap(const std::string& path, const std::vector<LeftoverFile>& kept,
                      const std::optional<FileStat>& databank);

  // databank_turn.cpp: the databank turn
  // This engine's turn to write the databank, among the writers of this
  // program on every host that shares the temporary directory; null when
  // no lock was needed or none could be had in time.
  std::unique_ptr<FileLock> TakeTurn(const std::string& databank);
  // The databank's turn when no other writer of this program holds it now;
  // null otherwise, or when no lock can be had at all.
  std::unique_ptr<FileLock> TryTurn(const std::string& databank);
  // The record of the lock file that stands for the databank's turn.
  std::uint64_t TurnRecord(const std::string& databank);

  // databank_parsed.cpp: the parsed-file cache
  // Keeps a parsed file: under a stamp old enough to trust, for lookups;
  // under a young one, only for where its lines stand (EntryByLayout).
  void StoreParsed(ParsedSlot slot);
  // The first entry of key in a file, where a copy read under a young stamp
  // equal to stamp says it stands, its line read afresh from the disk: an
  // inscription, this engine's or another program's, changes a line's
  // value but never where lines and keys stand, and any other change moves
  // the file's identity, size or time. None (and the copy dropped) when no
  // such copy is kept or the line is not what the copy says; an inner none
  // when the file has no entry of key (databank_layout.cpp).
  struct EntryAt {
    std::int64_t offset = 0;
    std::string line;
  };
  std::optional<std::optional<EntryAt>> EntryByLayout(const std::string& path,
                                                      const FileStamp& stamp,
                                                      const std::string& key);
  // After this engine's inscription into the file read under before: keeps
  // the copy of it for its layout under the file's new stamp, when its
  // identity and size show that nothing else changed its length meanwhile.
  void KeepLayout(const std::string& path, const FileStamp& before);
  // The file as parsed for this stamp: from the cache, or read now (the
  // stamp must be one taken before the read); null when it cannot be read.
  std::shared_ptr<const ParsedFile> Parsed(const std::string& path, const FileStamp& stamp);
  // The stamp to cache a result with: the one taken before reading, unless
  // this engine wrote the file since (writesBefore is ownWrites_ then).
  std::optional<FileStamp> ResultStamp(const std::string& path, const FileStamp& before,
                                       std::uint64_t writesBefore);

  // databank_setup.cpp
  // Seconds on a clock that only goes forward (across midnight too).
  double EngineSeconds();
  void Log(std::string_view text) { log_.LogDatabaseIO(text); }

  struct PathMemo {
    std::string name;
    std::string path;
  };

  FileSystem& files_;
  ActivityLog& log_;
  Clock& clock_;
  const Environment& environment_;
  std::string tempDirectory_;
  std::string runPath_;
  std::optional<PathMemo> memo_;
  // Counts this engine's own writes, so that a result read across one of
  // them is stamped after it, and any other result before its read.
  std::uint64_t ownWrites_ = 0;
  bool holdingTurn_ = false;
  DatabankCaches caches_;
  std::vector<OldFile> oldFiles_;
  bool lookingAtOldFiles_ = false;
  // The file (inode) last met at each databank path, so that a file another
  // program put in place is noticed once.
  std::vector<std::pair<std::string, std::uint64_t>> metFiles_;
  ForwardSeconds forward_;
};

}  // namespace yav
