// The replaced-file watch: when a databank file that a rewrite replaced may
// be let go. A writer that looked the databank up just before the rewrite
// put the new content in its place may open the old file and write into it
// later still. So the old file is kept under a name of its own beside the
// databank ("DSP.<folder>.<file>.<record>.OLD<n>", temp_name.h), held open,
// and looked at during the engine's later work; once it is let go, the
// engine carries what was written into it late over into the databank and
// deletes it. An engine that meets a databank file it did not write itself
// takes up the kept files that other runs left beside it. Kept files are
// never put in the shared temporary directory: what others write there
// must not reach the databank.
//
// This header decides when (LookAtWatched); the databank engine decides
// what is carried.
//
// Protects against: late writes into a replaced databank being lost, and a
// crash losing them (the name tells what was already carried, so the next
// run carries only the rest).
// Costs: per look at a due file, the late-writer probe (up to three fcntl
// calls, or a read of the file where leases cannot tell); a listing
// of the databank's folder when a databank file not written by this engine
// is met.
// Waits: never inside a look. A file is let go no sooner than
// kLetGoSeconds after its rewrite, and, where writers cannot be told, only
// after kQuietSeconds unchanged; SettleReplacedFiles, at the end of a run,
// waits up to kSettleSeconds in all.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file_system.h"

namespace yav {

// A replaced file is let go no sooner than this after its rewrite: a
// writer may stall between looking the name up and opening the file.
inline constexpr double kLetGoSeconds = 0.5;
// How soon a file that a writer still holds is looked at again.
inline constexpr double kWriterRecheckSeconds = 0.05;
// Where writers cannot be told: how long the file must stay unchanged.
inline constexpr double kQuietSeconds = 5.0;
// Past this many, the oldest watch is given up (the file stays named for
// the next run).
inline constexpr std::size_t kMostWatched = 256;
// The numbers n a kept name may take.
inline constexpr int kKeepNames = 1000;
// The end of a run: how often, and how long in all, the watched files are
// looked at until they are let go.
inline constexpr int kSettlePollMilliseconds = 10;
inline constexpr double kSettleSeconds = kQuietSeconds + kLetGoSeconds + 2.0;
// A ".NEW<n>" file unchanged this long outlived its rewrite.
inline constexpr double kDeadRewriteSeconds = 7.0;

// What the watch remembers of one file between looks (engine seconds).
struct WatchTimes {
  std::string lastSeen;   // content at the last look, for a quiet time
  double quietSince = 0;  // when it last changed
  double dueAt = 0;       // when to look at it next
};

// One look at a watched file that is due: true when it is let go now;
// else its times say when to look again.
bool LookAtWatched(HeldFile& held, WatchTimes& times, double now);

}  // namespace yav
