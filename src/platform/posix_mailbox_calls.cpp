// The calls mailboxes need beyond plain files: a whole-entry append that is
// cut back when it fails, a test for other open handles (a write lease can
// only be taken on a file nobody else holds open), and POSIX record locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/mounted_file_system.h"
#include "platform/posix_file_system.h"
#include "platform/posix_io.h"
#include "platform/posix_lease.h"

namespace yav {

namespace {

using posix::Descriptor;

// Whether the file ends with a line end (or is empty); none when its size
// or its last byte cannot be read.
std::optional<bool> LastByteIsLineEnd(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  if (info.st_size == 0) return true;
  char last = 0;
  if (pread(fd, &last, 1, info.st_size - 1) != 1) return std::nullopt;
  return last == '\n';
}

// Writes bytes with O_APPEND; the count written, which is short on failure.
std::size_t WriteAppending(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done;
    done += static_cast<std::size_t>(put);
  }
  return done;
}

// Takes back the first count bytes of a failed append, when they are still
// the file's last bytes (no other writer got through after them).
void CutBack(int fd, std::string_view written) {
  struct stat info {};
  if (written.empty() || fstat(fd, &info) != 0) return;
  const auto count = static_cast<off_t>(written.size());
  if (info.st_size < count) return;
  std::string tail(written.size(), '\0');
  if (pread(fd, tail.data(), tail.size(), info.st_size - count) != count) return;
  if (tail == written && ftruncate(fd, info.st_size - count) != 0) return;
}

// Record locks split a file's lock space in two: the bytes below kAppendTurn
// are the file's records (LockRecords), the byte at kAppendTurn is the turn
// of our appenders. A holder of the records may thus append to the same file.
constexpr off_t kAppendTurn = off_t{1} << 40;

bool LockRange(int fd, off_t start, off_t length) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  int command = F_OFD_SETLKW;
  for (;;) {
    if (fcntl(fd, command, &range) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EINVAL || command == F_SETLKW) return false;
    command = F_SETLKW;  // a kernel without open-file-description locks
  }
}

}  // namespace

bool PosixFileSystem::AppendEntry(const std::string& path, std::string_view bytes) {
  Descriptor file = OpenOwn(path, O_RDWR | O_APPEND | O_CREAT);
  if (!file.ok()) return false;
  const int fd = file.get();
  // Our appenders take turns, so that none reads the last byte while another
  // one's entry is half copied into the file; closing ends the turn.
  LockRange(fd, kAppendTurn, 1);
  std::string entry;
  const std::optional<bool> ended = bytes.empty() ? true : LastByteIsLineEnd(fd);
  if (!ended) {
    // Where the file's tail cannot be read, a line end might split another
    // sender's entry: nothing is written.
    return false;
  }
  if (!*ended) entry = "\r\n";
  entry.append(bytes);
  const std::size_t written = WriteAppending(fd, entry);
  if (written < entry.size()) CutBack(fd, std::string_view(entry).substr(0, written));
  // Once every byte is in the file, an error closing it undoes nothing: the
  // entry is there for every reader, so it counts as written.
  file.Close();
  return written == entry.size();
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
  if (!file.ok() || !LockRange(file.get(), 0, kAppendTurn)) return nullptr;
  return std::make_unique<posix::DescriptorLock>(std::move(file));
}

}  // namespace yav
