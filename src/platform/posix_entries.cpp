#include "platform/posix_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace yav::posix {

namespace {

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

}  // namespace

bool AppendWholeEntryInTurn(int fd, std::string_view bytes) {
  std::string entry;
  const std::optional<bool> ended = bytes.empty() ? true : LastByteIsLineEnd(fd);
  // Where the file's tail cannot be read, a line end might split another
  // sender's entry: nothing is written.
  if (!ended) return false;
  if (!*ended) entry = "\r\n";
  entry.append(bytes);
  const std::size_t written = WriteAppending(fd, entry);
  if (written < entry.size()) CutBack(fd, std::string_view(entry).substr(0, written));
  return written == entry.size();
}

bool SetRange(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  const int classic = wait ? F_SETLKW : F_SETLK;
  for (;;) {
    if (fcntl(fd, command, &range) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EINVAL || command == classic) return false;
    command = classic;  // a kernel without open-file-description locks
  }
}

bool LockRange(int fd, off_t start, off_t length) {
  return SetRange(fd, F_WRLCK, start, length, true);
}

bool UnlockRange(int fd, off_t start, off_t length) {
  return SetRange(fd, F_UNLCK, start, length, false);
}

bool AppendWholeEntry(int fd, std::string_view bytes) {
  // Our appenders take turns, so that none reads the last byte while another
  // one's entry is half copied into the file.
  LockRange(fd, kAppendTurn, 1);
  const bool appended = AppendWholeEntryInTurn(fd, bytes);
  // The caller closes the file, which gives the turn back should this fail.
  UnlockRange(fd, kAppendTurn, 1);
  return appended;
}

}  // namespace yav::posix
