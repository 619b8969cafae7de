#include "platform/posix_turn_file.h"

#include <unistd.h>

#include "platform/posix_entries.h"
#include "platform/posix_io.h"

namespace yav::posix {

// The records of a held file, locked until dropped; the file stays open.
class TurnLock : public FileLock {
 public:
  explicit TurnLock(HeldTurnFile& file) : file_(file) { file_.inTurn_ = true; }
  // A lock that cannot be given back would keep the node's other readers
  // out for good: the file is closed, which releases it, and every later
  // call on it fails, so that its holder opens the log again.
  ~TurnLock() override {
    if (!UnlockRange(file_.fd_.get(), 0, kAppendTurn)) file_.fd_.Close();
    file_.inTurn_ = false;
  }
  TurnLock(const TurnLock&) = delete;
  TurnLock& operator=(const TurnLock&) = delete;
  std::optional<FileStat> Stat() override { return FactsOfOpen(file_.fd_.get()); }

 private:
  HeldTurnFile& file_;
};

std::unique_ptr<FileLock> HeldTurnFile::Take() {
  if (!LockRange(fd_.get(), 0, kAppendTurn)) return nullptr;
  return std::make_unique<TurnLock>(*this);
}

std::optional<FileStat> HeldTurnFile::Stat() {
  return FactsOfOpen(fd_.get());
}

std::optional<std::string> HeldTurnFile::ReadAll() {
  return ReadWhole(fd_.get());
}

// In a turn every appender of the file waits for the records: the
// appenders' turn would cost two more lock calls over the network for
// nothing.
bool HeldTurnFile::AppendEntry(std::string_view bytes) {
  if (inTurn_) return AppendWholeEntryInTurn(fd_.get(), bytes);
  LockRange(fd_.get(), kAppendTurn, 1);
  const bool appended = AppendWholeEntryInTurn(fd_.get(), bytes);
  if (!UnlockRange(fd_.get(), kAppendTurn, 1)) fd_.Close();  // as for the turn
  return appended;
}

bool HeldTurnFile::Empty() {
  return ftruncate(fd_.get(), 0) == 0;
}

}  // namespace yav::posix
