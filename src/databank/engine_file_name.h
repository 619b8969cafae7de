// Names of the files the databank engine makes beside a databank or in the
// temporary folder: the swap file "DSP.<folder>.<file>.TMP" and the kept
// replaced files "DSP.<...>.OLD<n>", ".NEW<n>" and ".REC<n>". A folder of
// databanks (the nodes directory, say) may hold them for a while; whoever
// lists such a folder as databanks skips them.
#pragma once

#include <string_view>

namespace yav {

bool IsEngineFileName(std::string_view name);

}  // namespace yav
