// The warning both programs give at start when a drive of the node lies on
// a file system known to break the cluster's file protocols: once per
// mount, on standard error and in "VAZ_use.log" next to the executable.
#pragma once

#include <iosfwd>
#include <string>

namespace yav::app {

// program names the speaker on standard error ("zuzad", "yavctl").
void WarnAboutFileSystems(const std::string& prefix, const std::string& runPath,
                          const std::string& program, std::ostream& err);

}  // namespace yav::app
