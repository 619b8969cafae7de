// The file system of this host, reached through the drive map.
#pragma once

#include <map>
#include <set>

#include "platform/drive_map.h"
#include "platform/file_system.h"
#include "platform/held_folders.h"
#include "platform/path_confinement.h"
#include "platform/remembered_looks.h"

namespace yav {

class PosixFileSystem : public FileSystem {
 public:
  // The fast Linux paths, each of which network file systems may lack; a
  // test switches them off to run the fallbacks.
  struct Features {
    bool unnamedFiles = true;     // O_TMPFILE
    bool renameNoReplace = true;  // renameat2(RENAME_NOREPLACE)
    bool hardLinks = true;
    bool leases = true;  // F_SETLEASE tells whether a file is open for writing
    // Files taken turns on are held open on network file systems only
    // (HoldForTurns); a test holds them on local disks too.
    bool turnFilesHeldLocally = false;
  };

  explicit PosixFileSystem(const DriveMap& drives)
      : drives_(drives), roots_(drives), looks_(drives), polled_(drives) {}
  PosixFileSystem(const DriveMap& drives, Features features)
      : drives_(drives), roots_(drives), looks_(drives), polled_(drives), features_(features) {}

  std::optional<FileStat> Stat(const std::string& path) override;
  bool Absent(const std::string& path) override;
  Sighting See(const std::string& path) override;
  std::optional<std::string> ReadAll(const std::string& path) override;
  bool Append(const std::string& path, std::string_view bytes) override;
  bool CreateNew(const std::string& path, std::string_view bytes) override;
  bool Overwrite(const std::string& path, std::string_view bytes) override;
  bool Rename(const std::string& from, const std::string& to) override;
  MoveResult MoveInOneStep(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool Copy(const std::string& from, const std::string& to) override;
  std::optional<std::vector<DirectoryEntry>> List(const std::string& directory) override;
  bool MakeDirectories(const std::string& path) override;
  std::unique_ptr<ByteFile> OpenBytes(const std::string& path) override;
  // Requested files, confined to the mapped drives (posix_requested_files.cpp).
  std::optional<std::string> ReadRequested(const std::string& path, std::size_t limit) override;
  bool OverwriteRequested(const std::string& path, std::string_view bytes) override;
  std::optional<FileStat> StatRequested(const std::string& path) override;
  bool CopyRequested(const std::string& from, const std::string& to) override;
  bool AppendEntry(const std::string& path, std::string_view bytes) override;
  std::optional<bool> OpenElsewhere(const std::string& path) override;
  std::unique_ptr<FileLock> LockRecords(const std::string& path) override;
  LinkResult Link(const std::string& from, const std::string& to) override;
  std::unique_ptr<HeldFile> Hold(const std::string& path) override;
  std::unique_ptr<TurnFile> HoldForTurns(const std::string& path) override;
  std::unique_ptr<NewFile> CreateBeside(const std::string& path) override;
  bool SyncDirectoryOf(const std::string& path) override;
  RecordLock TryLockRecord(const std::string& path, std::uint64_t record) override;

 private:
  // Where a path lies on the drives; the node's own files are never reached
  // through a symlink of their own (FinalLink::kNever), since other nodes
  // may write the drives that hold them.
  std::optional<Place> PlaceOf(const std::string& path,
                               FinalLink finalLink = FinalLink::kNever) const {
    return PlaceOnDrives(roots_, path, finalLink);
  }
  // A regular file of the node's own, opened with flags; not ok for a
  // symlink, a FIFO, a device or a path off the drives.
  posix::Descriptor OpenOwn(const std::string& path, int flags) const;
  static bool MoveAcross(const Place& from, const Place& to);
  // The folder of a cluster path as written: the key under which what a
  // folder's file system refuses or tells is learned.
  static std::string FolderKey(const std::string& path);
  // Whether the kernel finds no file at path at all (ENOENT), in one call.
  bool SurelyMissing(const std::string& path) const;
  // Whether a lease on the open file fd in folder proves that nobody else
  // holds it: asked of the file system once per folder.
  bool LeaseIsProofAt(const std::string& folder, int fd);
  // Whether folder is known to refuse a call (learned from its first
  // refusal, so that it is not tried again every time).
  static bool Refuses(const std::set<std::string>& refusing, const std::string& folder);
  const DriveMap& drives_;
  // The drives' roots, held open: each look starts beneath one (a cache,
  // hence mutable in looks that change nothing).
  mutable DriveRoots roots_;
  // What confined looks found, so that a look at an unchanged file is one call.
  RememberedLooks looks_;
  // The folders of polled files (See), held for a second at a time.
  HeldFolders polled_;
  // Whether the last Stat found nothing at its path for certain (read by See
  // right after it).
  bool statFoundNothing_ = false;
  Features features_{};
  std::uint64_t temporaryNames_ = 0;         // names given to new files so far
  std::map<std::string, bool> leaseProof_;   // by host directory
  std::set<std::string> noUnnamedFiles_;     // host directories refusing O_TMPFILE
  std::set<std::string> noRenameNoReplace_;  // host directories refusing RENAME_NOREPLACE
};

}  // namespace yav
