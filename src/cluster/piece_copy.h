// A copy between two open descriptors: the source read in fixed-size
// pieces (memory stays the same whatever the file's size), written under a
// temporary name in the destination's folder, flushed, and renamed over the
// destination, so a reader sees the old file or the whole new one.
#pragma once

#include <cstdint>
#include <string>

#include "cluster/beneath.h"

namespace yav {

constexpr std::size_t kCopyPieceBytes = 1 << 20;

struct PieceCopyOutcome {
  bool done = false;
  std::uint64_t bytes = 0;
  std::string problem;  // why not done
};

// Copies source into name inside folder (as opened by OpenSourceBeneath and
// OpenDestinationBeneath). The new file takes the source's permission bits
// (under the umask); a failed copy leaves no temporary file behind.
PieceCopyOutcome CopyIntoFolder(const Descriptor& source, const Descriptor& folder,
                                const std::string& name);

}  // namespace yav
