// The name and version this program gives itself: in its window's caption,
// its answers and the status registry, and in `--version` of both programs.
#pragma once

namespace yav {

inline constexpr const char* kVersionText = "YAV Service Pack v119d";

}  // namespace yav
