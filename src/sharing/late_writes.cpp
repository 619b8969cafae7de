/*
 * LateWrites compares each read of the old file with what is already carried and calls the merge
 * only when they differ; CarryWhileHeld repeats such looks until the file is gone, let go, or out
 * of looks.
 */
#include "sharing/late_writes.h"

namespace yav {

LateWrites::Look LateWrites::CarryFrom(const std::optional<std::string>& now) {
  if (!now) return Look::kUnreadable;
  if (*now == carried_) return Look::kNothingLate;
  auto merged = merge_(carried_, *now);
  if (!merged) return Look::kFailed;
  if (*merged == carried_) return Look::kNothingLate;
  carried_ = std::move(*merged);
  return Look::kCarried;
}

bool CarryWhileHeld(FileSystem& files, Clock& clock, const std::string& path, LateWrites& late) {
  for (int look = 0; look < kCarryLooks; ++look) {
    const LateWrites::Look carried = late.CarryFrom(files.ReadAll(path));
    if (carried == LateWrites::Look::kUnreadable) return true;
    if (carried == LateWrites::Look::kFailed) return false;
    // A look that carried something goes straight on, with no wait and no asking about holders.
    if (carried == LateWrites::Look::kCarried) continue;
    const auto open = files.OpenElsewhere(path);
    // Unknown never equals false, so it ends the carry only from look 100 on.
    if (open == false || (!open.has_value() && look >= kBlindCarryLooks)) return true;
    clock.SleepMilliseconds(1);
  }
  return true;
}

}  // namespace yav
