// Turns: one writer at a time at a shared file, among this program's own
// writers on every host. Other programs take no turn; what protects the
// files from them is the swap file, the late-writer probe and the
// replaced-file watch. Three turns are taken:
//
//   the databank turn  one byte of the lock file "databank.lock" in the
//                      temporary directory, the byte a hash of the
//                      databank's folder and name picks (TakeRecordTurn).
//                      Protects a read-then-write of a databank against
//                      another of our writers doing the same. Costs an
//                      open and one lock call per try; tries grow apart up
//                      to 32 ms and give up after kTurnTimeoutSeconds (the
//                      write then goes on under the swap file alone).
//   the file turn      every record of a file (TakeFileTurn): a journal's
//                      log while its inbox is served. Costs an open and one
//                      lock call (on a network drive the journal holds its
//                      log open, FileSystem::HoldForTurns: a lock and an
//                      unlock call); waits for the holder, which a crash
//                      releases.
//   the append turn    the byte at 2^40 of a file appended to as a mailbox
//                      entry (FileSystem::AppendEntry takes it itself; an
//                      append through a held log in its file turn needs
//                      none, since every appender of a log holds that), so
//                      that no appender reads the last byte while another
//                      one's entry is half written; it does not cross the
//                      file turn, so the holder of a file's turn may append.
//                      Waits for the holder.
//
// A rewrite's swap file is a turn too, one that other programs' engines
// take: while it stands no other rewrite of the databank starts. Waiting
// for it (TurnWait) grows apart up to 16 ms and gives up after
// kSwapTimeoutSeconds, when the swap file is set aside for recovery.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace yav {

// How long a writer waits for a databank turn that another holds. A holder
// that died has lost its lock; only a live one that is stuck keeps it.
inline constexpr double kTurnTimeoutSeconds = 7.0;
// How long a writer waits for another's swap file before it is set aside.
inline constexpr double kSwapTimeoutSeconds = 7.0;
// The longest pause between two tries for a turn: the tries go out over
// the network, so they grow apart.
inline constexpr int kLongestTurnPauseMilliseconds = 32;
inline constexpr int kLongestSwapPauseMilliseconds = 16;

// The waiting of one try for a turn: pauses that double from 1 ms up to a
// longest one, and a time-out counted from the first look.
class TurnWait {
 public:
  TurnWait(Clock& clock, double timeoutSeconds, int longestPauseMilliseconds)
      : clock_(clock), timeout_(timeoutSeconds), longestPause_(longestPauseMilliseconds) {}
  // The clock's reading now (seconds since midnight); the first look starts
  // the wait.
  float Look();
  // Seconds from the first look to now.
  double Elapsed(float now) const;
  bool Expired(float now) const { return Elapsed(now) > timeout_; }
  // Sleeps before the next try, each pause twice the last.
  void Pause();

 private:
  Clock& clock_;
  double timeout_;
  int longestPause_;
  bool started_ = false;
  float start_ = 0;  // the first look, once started_
  int pause_ = 1;
};

// The record of the lock file that stands for the turn named by text (a
// databank's identity), among the records a lock file offers.
std::uint64_t TurnRecordOf(std::string_view text, std::uint64_t seed);
std::uint64_t TurnRecordOf(std::string_view text);

// The databank turn at record of lockFile: waits while another holds it,
// up to timeoutSeconds; null when no lock can be had at all or none came
// in time.
std::unique_ptr<FileLock> TakeRecordTurn(FileSystem& files, Clock& clock,
                                         const std::string& lockFile, std::uint64_t record,
                                         double timeoutSeconds = kTurnTimeoutSeconds);

// The file turn of path: every record of the file, created when missing;
// waits for the holder. Null when the file cannot be opened or locked.
std::unique_ptr<FileLock> TakeFileTurn(FileSystem& files, const std::string& path);

}  // namespace yav
