// The late-writer probe: whether a writer of another program, one that
// opened a file before this program moved it aside or replaced it, may
// still write into it. Such writers take no lock and may hold the file for
// as long as they like; what they write late must not be lost.
//
// The kernel is asked where it can tell: a lease on the file is granted
// only while nobody else holds it open (HeldFile::OtherWriters for a held
// file, FileSystem::OpenElsewhere for one named), asked of each folder's
// file system once, since on network mounts leases see only this
// computer's openers. Where it cannot tell, the file must stay unchanged
// for a quiet time instead.
//
// Protects against: bytes written into a moved inbox or a replaced
// databank after they were read being deleted with the file.
// Costs: per look where leases tell, up to three fcntl calls (and an open
// for a file named); a read of the file per look where they do not.
// Waits: AwaitLetGo polls a millisecond apart, up to its rule's longest
// wait (2 s for a rewrite). The other users look once per call and come
// back later: the replaced-file watch (replaced_file_watch.h), the inbox
// journal (quiet 3 s for a last entry, 10 s before a moved file goes) and
// the removal of an inbox's top entry (CarryWhileHeld, late_writes.h: up
// to 5000 looks about a millisecond apart while a writer holds the moved
// file, 100 where that cannot be told).
#pragma once

#include "platform/clock.h"
#include "platform/file_system.h"

namespace yav {

// When a held file counts as let go.
struct LetGoRule {
  int longestWaitMilliseconds = 0;  // looks, a millisecond apart
  // Looks in a row that must find no writer: a writer that looked the file
  // up just before it was replaced may not have opened it yet.
  int checksApart = 0;
  // Where writers cannot be told: looks in a row that must find the file
  // unchanged.
  int quietLooks = 0;
};

// The rule of a databank rewrite, before it carries what was written late.
// One look that finds no writer is enough: a writer that opens the old file
// later still is met by the replaced-file watch.
inline constexpr LetGoRule kRewriteLetGo{2000, 1, 20};

// Looks at the held file a millisecond apart until it is let go by the
// rule, or the rule's longest wait has passed; free: looks in a row that
// already found no writer.
void AwaitLetGo(HeldFile& file, Clock& clock, const LetGoRule& rule, int free = 0);

}  // namespace yav
