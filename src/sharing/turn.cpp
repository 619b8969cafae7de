/*
 * Spreads turns over 2^30 lock-file records by hashing a databank's identity, and takes them.
 * TakeRecordTurn retries a busy record lock, pacing the tries with a TurnWait whose first Look
 * starts the time-out and whose pauses double up to a cap. TakeFileTurn locks a whole file in one
 * call.
 */
#include "sharing/turn.h"

#include <algorithm>

#include "sharing/fnv_hash.h"

namespace yav {

namespace {

// The records of the lock file among which turns are spread.
constexpr std::uint64_t kLockRecords = 1u << 30;

}  // namespace

float TurnWait::Look() {
  const float now = SecondsSinceMidnight(clock_.Now());
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  return now;
}

double TurnWait::Elapsed(float now) const {
  return started_ ? ElapsedSeconds(start_, now) : 0.0;
}

void TurnWait::Pause() {
  clock_.SleepMilliseconds(pause_);
  // With a cap of 32 the pauses run 1, 2, 4, 8, 16, 32, 32 ms, and so on.
  pause_ = std::min(pause_ * 2, longestPause_);
}

std::uint64_t TurnRecordOf(std::string_view text, std::uint64_t seed) {
  return Fnv1a64(text, seed) % kLockRecords;
}

std::uint64_t TurnRecordOf(std::string_view text) {
  return Fnv1a64(text) % kLockRecords;
}

std::unique_ptr<FileLock> TakeRecordTurn(FileSystem& files, Clock& clock,
                                         const std::string& lockFile, std::uint64_t record,
                                         double timeoutSeconds) {
  TurnWait wait(clock, timeoutSeconds, kLongestTurnPauseMilliseconds);
  for (;;) {
    RecordLock taken = files.TryLockRecord(lockFile, record);
    if (taken.lock) return std::move(taken.lock);
    if (!taken.busy) return nullptr;  // no lock to be had: the swap file still guards rewrites
    // Look is first called after the first failed try, so the time-out counts from that try rather
    // than from when the wait was made.
    if (wait.Expired(wait.Look())) return nullptr;
    wait.Pause();
  }
}

std::unique_ptr<FileLock> TakeFileTurn(FileSystem& files, const std::string& path) {
  return files.LockRecords(path);
}

}  // namespace yav
