/*
 * Decides from the late-writer probe, or where it cannot tell, from content left unchanged,
 * whether a watched file may go, and otherwise when to look again.
 */
#include "sharing/replaced_file_watch.h"

namespace yav {

bool LookAtWatched(HeldFile& held, WatchTimes& times, double now) {
  const HeldFile::Writers writers = held.OtherWriters();
  if (writers == HeldFile::Writers::kSome) {
    times.dueAt = now + kWriterRecheckSeconds;
    return false;
  }
  if (writers == HeldFile::Writers::kNone) return true;
  const auto content = held.ReadAll();
  if (content && *content != times.lastSeen) {
    times.lastSeen = *content;
    times.quietSince = now;
  }
  if (now - times.quietSince < kQuietSeconds) {
    // Content that changed at 10 s makes the file due at 15 s.
    times.dueAt = times.quietSince + kQuietSeconds;
    return false;
  }
  return true;
}

}  // namespace yav
