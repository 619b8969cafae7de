// The databank turn (sharing/turn.h): one record of the temporary
// directory's lock file per databank, among this program's own writers.
#include "common/text.h"
#include "databank/databank.h"
#include "platform/cluster_path.h"
#include "sharing/fnv_hash.h"
#include "sharing/turn.h"

namespace yav {

namespace {

constexpr const char* kLockFile = "\\databank.lock";

// Clears a flag when the turn ends.
class Turn : public FileLock {
 public:
  Turn(std::unique_ptr<FileLock> lock, bool& holding) : lock_(std::move(lock)), holding_(holding) {
    holding_ = true;
  }
  ~Turn() override { holding_ = false; }

 private:
  std::unique_ptr<FileLock> lock_;
  bool& holding_;
};

}  // namespace

std::uint64_t Databank::TurnRecord(const std::string& databank) {
  // The databank's own identity: its folder's file ID and its file name.
  // Databanks that only share a swap name (one path on the C: of several
  // nodes) thus take separate turns; their rewrites still exclude each
  // other through the swap file.
  const std::string path = ResolveDatabankPath(databank);
  const auto folder = path.empty() ? std::nullopt : files_.Stat(DirectoryOf(path));
  if (!folder || !folder->isDirectory) return TurnRecordOf(Upper(SwapPath(databank)));
  const std::string id = std::to_string(folder->fileId) + "\\";
  return TurnRecordOf(Upper(FileNameOf(path)), Fnv1a64(id));
}

std::unique_ptr<FileLock> Databank::TakeTurn(const std::string& databank) {
  if (holdingTurn_ || tempDirectory_.empty()) return nullptr;
  auto lock = TakeRecordTurn(files_, clock_, tempDirectory_ + kLockFile, TurnRecord(databank));
  if (!lock) return nullptr;
  return std::make_unique<Turn>(std::move(lock), holdingTurn_);
}

std::unique_ptr<FileLock> Databank::TryTurn(const std::string& databank) {
  if (holdingTurn_ || tempDirectory_.empty()) return nullptr;
  RecordLock taken = files_.TryLockRecord(tempDirectory_ + kLockFile, TurnRecord(databank));
  if (!taken.lock) return nullptr;
  return std::make_unique<Turn>(std::move(taken.lock), holdingTurn_);
}

}  // namespace yav
