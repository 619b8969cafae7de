// The calls mailboxes need beyond plain files: a whole-entry append that is
// cut back when it fails, a test for other open handles (a write lease can
// only be taken on a file nobody else holds open), POSIX record locks, and
// a file held open for turns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/mounted_file_system.h"
#include "platform/posix_entries.h"
#include "platform/posix_file_system.h"
#include "platform/posix_io.h"
#include "platform/posix_lease.h"
#include "platform/posix_turn_file.h"

namespace yav {

namespace {
using posix::Descriptor;
}  // namespace

bool PosixFileSystem::AppendEntry(const std::string& path, std::string_view bytes) {
  Descriptor file = OpenOwn(path, O_RDWR | O_APPEND | O_CREAT);
  if (!file.ok()) return false;
  const bool appended = posix::AppendWholeEntry(file.get(), bytes);
  // Once every byte is in the file, an error closing it undoes nothing: the
  // entry is there for every reader, so it counts as written.
  file.Close();
  return appended;
}

std::optional<bool> PosixFileSystem::OpenElsewhere(const std::string& path) {
  if (!features_.leases) return std::nullopt;
  // Known not to tell: no call goes out over the network for nothing.
  const std::string folder = FolderKey(path);
  const auto known = leaseProof_.find(folder);
  if (known != leaseProof_.end() && !known->second) return std::nullopt;
  const Descriptor file = OpenOwn(path, O_RDONLY);
  if (!file.ok()) return std::nullopt;
  const int fd = file.get();
  std::optional<bool> result;
  // Where leases see only this computer's openers, a granted one proves
  // nothing: another computer may hold the file open.
  if (!LeaseIsProofAt(folder, fd)) return std::nullopt;
  // A write lease is granted only while nobody else holds the file open.
  const posix::LeaseAnswer lease = posix::AskLease(fd, F_WRLCK);
  if (lease == posix::LeaseAnswer::kGranted) result = false;
  if (lease == posix::LeaseAnswer::kOpen || lease == posix::LeaseAnswer::kBusy) result = true;
  return result;
}

std::string PosixFileSystem::FolderKey(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool PosixFileSystem::LeaseIsProofAt(const std::string& folder, int fd) {
  const auto known = leaseProof_.find(folder);
  if (known != leaseProof_.end()) return known->second;
  const bool proof = LeaseIsProof(FileSystemTypeOf(fd));
  leaseProof_.emplace(folder, proof);
  return proof;
}

bool PosixFileSystem::Refuses(const std::set<std::string>& refusing, const std::string& folder) {
  return !refusing.empty() && refusing.count(folder) > 0;
}

std::unique_ptr<FileLock> PosixFileSystem::LockRecords(const std::string& path) {
  Descriptor file = OpenOwn(path, O_RDWR | O_CREAT);
  if (!file.ok() || !posix::LockRange(file.get(), 0, posix::kAppendTurn)) return nullptr;
  return std::make_unique<posix::DescriptorLock>(std::move(file));
}

// Held only where leases see this computer's openers alone: a network file
// system, where each look-up by name goes over the network. On a local disk
// it costs next to nothing, and a file held open for writing would keep the
// disk from being remounted read-only.
std::unique_ptr<TurnFile> PosixFileSystem::HoldForTurns(const std::string& path) {
  const std::string folder = FolderKey(path);
  const auto known = leaseProof_.find(folder);
  const bool local = known != leaseProof_.end() && known->second;
  if (local && !features_.turnFilesHeldLocally) return nullptr;
  Descriptor file = OpenOwn(path, O_RDWR | O_APPEND | O_CREAT);
  if (!file.ok()) return nullptr;
  if (LeaseIsProofAt(folder, file.get()) && !features_.turnFilesHeldLocally) return nullptr;
  return std::make_unique<posix::HeldTurnFile>(std::move(file));
}

}  // namespace yav
