// Files, reached by their cluster paths. The real implementation maps each
// path through the drive map at the moment it is used; tests may wrap it to
// inject failures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yav {

struct FileStat {
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;      // seconds since the epoch
  std::int64_t modifiedNanoseconds = 0;  // within that second
  std::uint64_t fileId = 0;              // identifies the file itself (its inode)
  bool isFile = false;
  bool isDirectory = false;
  // How long ago the file was last changed, by the clock that stamps files;
  // a change younger than the file system's time step may still share it.
  std::int64_t ageNanoseconds = 0;
  // How long ago anything about the file last changed (its content, or a
  // name given or taken away), by the same clock.
  std::int64_t changeAgeNanoseconds = 0;
  // How many names the file has: 0 once it is deleted or replaced at its
  // only name while held open.
  std::uint64_t links = 1;
};

struct DirectoryEntry {
  std::string name;
  bool isFile = false;
  bool isDirectory = false;
};

// A file opened for positioned single-byte reads and writes; closed when destroyed.
class ByteFile {
 public:
  virtual ~ByteFile() = default;
  // Exactly count bytes from position; none when fewer are there.
  virtual std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) = 0;
  virtual bool WriteAt(std::int64_t position, std::string_view bytes) = 0;

  std::optional<unsigned char> ReadByte(std::int64_t position);
  bool WriteByte(std::int64_t position, unsigned char byte);
};

// Holds a lock on a file until destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // The locked file's facts as they are now, where the lock holds the file
  // open (one call, no name looked up); none where it cannot tell, and the
  // caller looks at the file's name instead.
  virtual std::optional<FileStat> Stat() { return std::nullopt; }
};

// A file this process keeps open, so that it still sees what writers that
// opened it earlier add, even after it has been moved or replaced.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  // The file's whole content as it is now; none when it cannot be read.
  virtual std::optional<std::string> ReadAll() = 0;
  // Exactly count bytes from position; none when fewer are there.
  virtual std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) = 0;
  // The file's facts as they are now, wherever its names are; none when
  // they cannot be read. One call on the file itself: no name is looked up.
  virtual std::optional<FileStat> Stat() = 0;
  enum class Writers { kNone, kSome, kUnknown };
  // Whether any other open descriptor may still write into the file
  // (kUnknown where the file system cannot tell, as on network mounts).
  virtual Writers OtherWriters() = 0;
};

// A file kept open for turns taken on it again and again (a journal's
// log): each turn locks its records through the one descriptor, and what is
// read or appended in the turn goes through it too, where a call by name
// would look up every folder of the path again (over the network on a
// shared drive). It stays the file it was when opened, wherever its names
// go; the holder checks that against the name.
class TurnFile {
 public:
  virtual ~TurnFile() = default;
  // The file's records, as FileSystem::LockRecords locks them, until the
  // lock is dropped (the file stays open; the lock must not outlive it);
  // null when they cannot be locked.
  virtual std::unique_ptr<FileLock> Take() = 0;
  // The file's facts as they are now; none when they cannot be read.
  virtual std::optional<FileStat> Stat() = 0;
  // The whole content; none when it cannot be read.
  virtual std::optional<std::string> ReadAll() = 0;
  // As FileSystem::AppendEntry does at the file's name. Within a turn taken
  // here it leaves out the appenders' own turn: it is for files whose every
  // appender holds their records first (a journal's log).
  virtual bool AppendEntry(std::string_view bytes) = 0;
  // Empties the file where it is.
  virtual bool Empty() = 0;
};

// A new file written under no name beside the file it will replace; it
// takes that name in one step with Install. Dropped when not installed.
class NewFile {
 public:
  virtual ~NewFile() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Forces the written bytes onto the disk.
  virtual bool Sync() = 0;
  // Gives the file the name path, replacing what stands there in one step.
  virtual bool Install(const std::string& path) = 0;
};

// How a hard link went.
enum class LinkResult { kLinked, kTaken, kMissing, kUnsupported, kFailed };

// How a move in one step went.
enum class MoveResult { kMoved, kUnsupported, kFailed };

// A lock on one record of a lock file, for this process's writers only:
// null with busy set while another holder has it.
struct RecordLock {
  std::unique_ptr<FileLock> lock;
  bool busy = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Facts about what stands at path (a symlink followed only to a directory
  // on the drives); none when nothing does.
  virtual std::optional<FileStat> Stat(const std::string& path) = 0;
  // The whole content of a plain file; none when it cannot be read.
  virtual std::optional<std::string> ReadAll(const std::string& path) = 0;
  // Appends bytes in one write, creating the file when missing.
  virtual bool Append(const std::string& path, std::string_view bytes) = 0;
  // Creates a file that must not exist yet, with all its bytes at once.
  virtual bool CreateNew(const std::string& path, std::string_view bytes) = 0;
  // Creates or truncates the file and writes bytes into it.
  virtual bool Overwrite(const std::string& path, std::string_view bytes) = 0;
  // Moves a file; fails when something already stands at the new name.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Moves a file in one step that fails when something stands at the new
  // name; kUnsupported where the file system has no such step (Rename then
  // links and unlinks) or the move crosses file systems (Rename copies).
  virtual MoveResult MoveInOneStep(const std::string& from, const std::string& to) = 0;
  // Deletes a file (not a directory).
  virtual bool Remove(const std::string& path) = 0;
  // Copies a file's content, replacing the destination.
  virtual bool Copy(const std::string& from, const std::string& to) = 0;
  // The entries of a directory, without "." and "..", sorted by name
  // without regard to case; none when it cannot be listed.
  virtual std::optional<std::vector<DirectoryEntry>> List(const std::string& directory) = 0;
  // Creates a directory and any missing parents.
  virtual bool MakeDirectories(const std::string& path) = 0;
  virtual std::unique_ptr<ByteFile> OpenBytes(const std::string& path) = 0;
  // Appends bytes as one mailbox entry, in turn with the other callers:
  // starts a new line first when the file's last line has no line end, and
  // cuts the file back to where the entry began when not all bytes could be
  // written (false then). A file system that cannot take the turn or cut
  // back writes nothing and says false.
  virtual bool AppendEntry(const std::string& path, std::string_view bytes) = 0;
  // Whether a handle opened elsewhere (by any process) still holds the file,
  // so that a writer may still add to it; none when this cannot be told,
  // never false without proof.
  virtual std::optional<bool> OpenElsewhere(const std::string& path) = 0;
  // An exclusive POSIX record lock over the file's records (every byte a
  // file holds; not the turn AppendEntry takes), created when missing;
  // unlike flock it holds across network file-system clients. Waits for the
  // holder; null when the file cannot be opened or locked.
  virtual std::unique_ptr<FileLock> LockRecords(const std::string& path) = 0;

  // A second name for a file; fails with kTaken when the new name exists.
  virtual LinkResult Link(const std::string& from, const std::string& to) = 0;
  // Opens the file at path for reading and keeps it open; null when it cannot.
  virtual std::unique_ptr<HeldFile> Hold(const std::string& path) = 0;
  // Opens the file at path (made when missing) to take turns on and keeps it
  // open; null when it cannot.
  virtual std::unique_ptr<TurnFile> HoldForTurns(const std::string& path) = 0;
  // A new file in the directory of path, to replace path once written.
  virtual std::unique_ptr<NewFile> CreateBeside(const std::string& path) = 0;
  // Forces the directory entries of path's directory onto the disk.
  virtual bool SyncDirectoryOf(const std::string& path) = 0;
  // An exclusive record lock (POSIX, so that it holds across the clients of a
  // network file system) on one byte of the lock file at path, created when
  // missing; it is released when the holder ends, even by a crash.
  virtual RecordLock TryLockRecord(const std::string& path, std::uint64_t record) = 0;

  bool IsFile(const std::string& path);
  bool IsDirectory(const std::string& path);
  bool Exists(const std::string& path) { return Stat(path).has_value(); }
  // Whether nothing stands at path for certain: a look that failed (an I/O
  // error) is no answer, so that a failed read is never taken for an absence.
  virtual bool Absent(const std::string& path) { return !Exists(path); }
  // A look at path: its facts or, where there are none, whether nothing
  // stands there for certain (as Absent tells).
  struct Sighting {
    std::optional<FileStat> stat;
    bool absent = false;
  };
  // A port that tells an absence in the look itself answers in one call.
  virtual Sighting See(const std::string& path);
  // Moves the file at from to the free name to and leaves a new empty file
  // at from; true once the file is at to. Where the file system cannot move
  // in one step, from never lacks a file meanwhile, unless the new file
  // cannot take its name (from is then removed and made anew). Should every
  // way to give from a file of its own fail, and to could not be taken back
  // either, the file keeps both names (more than one link): the caller
  // finishes such a move with ReplaceWithEmpty.
  bool MoveAside(const std::string& from, const std::string& to);
  // Puts a new empty file at path in place of what stands there, in one
  // step, with that file's permissions where they can be given.
  bool ReplaceWithEmpty(const std::string& path);
  // Appends each line followed by CR LF, in one write.
  bool AppendLines(const std::string& path, const std::vector<std::string>& lines);
  // The lines of a file (CR LF or a lone LF end a line); none when unreadable.
  std::optional<std::vector<std::string>> ReadLines(const std::string& path);

  // Files that requests from other computers name. Each is taken only when
  // it stays on the mapped drives once "..", symlinks and case are resolved,
  // and only a regular file is opened, without ever blocking on a FIFO or a
  // device. A file system that cannot tell refuses them all (every port
  // says which it is).
  //
  // The content of such a file; none when refused, unreadable or larger
  // than limit bytes.
  virtual std::optional<std::string> ReadRequested(const std::string& path, std::size_t limit) = 0;
  // Creates or replaces such a file with bytes. A final symlink is written
  // through only to an existing file whose name ends in the same extension.
  virtual bool OverwriteRequested(const std::string& path, std::string_view bytes) = 0;
  // Facts about such a path; none when refused or missing.
  virtual std::optional<FileStat> StatRequested(const std::string& path) = 0;
  // Copies one such file over another, replacing the destination (written
  // as OverwriteRequested writes), in pieces.
  virtual bool CopyRequested(const std::string& from, const std::string& to) = 0;

 private:
  bool EmptyAfterLink(const std::string& from, const std::string& to);
};

}  // namespace yav
