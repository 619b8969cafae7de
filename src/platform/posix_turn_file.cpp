#include "platform/posix_turn_file.h"

#include <unistd.h>

#include "platform/posix_entries.h"
#include "platform/posix_io.h"

namespace yav::posix {

namespace {

// The records of a held file, locked until dropped; the file stays open.
class TurnLock : public FileLock {
 public:
  explicit TurnLock(int fd) : fd_(fd) {}
  ~TurnLock() override { UnlockRange(fd_, 0, kAppendTurn); }
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;
  std::optional<FileStat> Stat() override { return FactsOfOpen(fd_); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FileLock> HeldTurnFile::Take() {
  if (!LockRange(fd_.get(), 0, kAppendTurn)) return nullptr;
  return std::make_unique<TurnLock>(fd_.get());
}

std::optional<FileStat> HeldTurnFile::Stat() {
  return FactsOfOpen(fd_.get());
}

std::optional<std::string> HeldTurnFile::ReadAll() {
  return ReadWhole(fd_.get());
}

bool HeldTurnFile::AppendEntry(std::string_view bytes) {
  return AppendWholeEntry(fd_.get(), bytes);
}

bool HeldTurnFile::Empty() {
  return ftruncate(fd_.get(), 0) == 0;
}

}  // namespace yav::posix
