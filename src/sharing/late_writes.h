// Late writes: bytes that a writer of another program put into a file after
// this program moved it aside (an inbox whose top entry is removed) or
// replaced it (a rewritten databank). Such writers take no lock; one that
// opened the file before may write into it for as long as it holds it. What
// they write is carried into the file that now stands at the name, so that
// it is not deleted with the old one.
//
// LateWrites is the one carrier: it remembers what has been carried so far
// and, each time the old file is read again, hands what differs to the
// caller's merge, which knows the file's format (a mailbox appends the new
// bytes; a databank adds lines and redoes changes in place). The three
// carries are:
//   a databank rewrite   after the writers have let go (AwaitLetGo,
//                        late_writer_probe.h), once;
//   the replaced-file    once the watch lets the kept file go
//   watch                (replaced_file_watch.h), under the databank turn;
//   a top-entry removal  CarryWhileHeld: again and again while a writer
//                        still holds the moved file.
//
// Protects against: late writes being lost when the old file is deleted.
// Costs: per look, a read of the old file and, when it changed, what the
// merge writes; CarryWhileHeld also asks whether the file is still held
// (one open and up to three fcntl calls where leases tell).
// Waits: a look never waits. CarryWhileHeld looks about a millisecond apart
// while a writer holds the file, up to kCarryLooks looks, and where that
// cannot be told, kBlindCarryLooks looks in all.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace yav {

// How long CarryWhileHeld goes on while a writer holds the old file, and
// where that cannot be told, in looks about a millisecond apart.
inline constexpr int kCarryLooks = 5000;
inline constexpr int kBlindCarryLooks = 100;

class LateWrites {
 public:
  // Puts what now holds beyond carried into the new file; returns what
  // counts as carried from now on (carried itself when nothing was late),
  // none when it could not be put there.
  using Merge =
      std::function<std::optional<std::string>(const std::string& carried, const std::string& now)>;

  enum class Look { kNothingLate, kCarried, kUnreadable, kFailed };

  // carried: the old file's content already in the new file.
  LateWrites(std::string carried, Merge merge)
      : carried_(std::move(carried)), merge_(std::move(merge)) {}

  // One look at the old file as it was read now (none: it could not be).
  Look CarryFrom(const std::optional<std::string>& now);
  const std::string& Carried() const { return carried_; }

 private:
  std::string carried_;
  Merge merge_;
};

// Carries from the old file at path while a writer elsewhere still holds
// it (FileSystem::OpenElsewhere). False when what was late could not be
// carried; true when it was, or the old file is gone or unreadable.
bool CarryWhileHeld(FileSystem& files, Clock& clock, const std::string& path, LateWrites& late);

}  // namespace yav
