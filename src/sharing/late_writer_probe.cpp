#include "sharing/late_writer_probe.h"

#include <optional>
#include <string>

namespace yav {

void AwaitLetGo(HeldFile& file, Clock& clock, const LetGoRule& rule, int free) {
  std::optional<std::string> last;
  int unchanged = 0;  // looks in a row that found the file unchanged
  for (int waited = 0; waited < rule.longestWaitMilliseconds; ++waited) {
    const HeldFile::Writers writers = file.OtherWriters();
    if (writers == HeldFile::Writers::kNone && ++free >= rule.checksApart) return;
    if (writers == HeldFile::Writers::kSome) free = 0;
    if (writers == HeldFile::Writers::kUnknown) {
      // No way to ask: the file must stay the same for a while.
      auto now = file.ReadAll();
      unchanged = last && now == last ? unchanged + 1 : 0;
      last = std::move(now);
      if (unchanged >= rule.quietLooks) return;
    }
    clock.SleepMilliseconds(1);
  }
}

}  // namespace yav
