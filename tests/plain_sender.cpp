// Test helper: a sender as the cluster's other programs are. It appends
// COUNT entries "S<id>-<n>" (with a source header naming PC<id>) to a host
// file with plain open, write and close, and no lock.
//   plain: one write() per entry, the file opened and closed for each;
//   split: the header, then the rest after a pause, in one opening;
//   hold:  the file opened once for all entries, each split as above;
//   hold1: the file opened once for all entries, one write() per entry.
// It prints how many entries it wrote whole, and on standard error each
// entry whose opening or writing the file system refused, with the error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr const char* kHeader = "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\n";

bool WriteAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

int OpenForAppending(const char* path) {
  return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: plain_sender FILE ID COUNT plain|split|hold|hold1 PAUSE_MICROSECONDS\n";
    return 2;
  }
  const char* path = argv[1];
  const std::string id = argv[2];
  const int count = std::atoi(argv[3]);
  const std::string mode = argv[4];
  const auto pause = static_cast<useconds_t>(std::atoi(argv[5]));
  const int held = mode.starts_with("hold") ? OpenForAppending(path) : -1;
  const bool oneWrite = mode == "plain" || mode == "hold1";
  int whole = 0;
  for (int n = 0; n < count; ++n) {
    const std::string text =
        "SET SOURCE = PC" + id + "\r\nS" + id + "-" + std::to_string(n) + "\r\n";
    const int fd = held >= 0 ? held : OpenForAppending(path);
    if (fd < 0) {
      std::cerr << "entry " << n << " not opened: " << std::strerror(errno) << "\n";
      continue;
    }
    bool ok = true;
    if (oneWrite) {
      ok = WriteAll(fd, kHeader + text);
    } else {
      ok = WriteAll(fd, kHeader);
      usleep(pause);
      ok = WriteAll(fd, text) && ok;
    }
    if (!ok) std::cerr << "entry " << n << " not written: " << std::strerror(errno) << "\n";
    if (fd != held) close(fd);
    whole += ok ? 1 : 0;
    if (oneWrite) usleep(pause);
  }
  if (held >= 0) close(held);
  std::cout << whole << "\n";
  return 0;
}
