// The kernel's mount table as /proc/self/mountinfo shows it: one line per
// mount, fields separated by blanks, with blank, tab, line feed and
// backslash in paths written as octal escapes ("\040"). Reading the file
// again after poll() reports POLLPRI on it gives the table after a change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yav {

struct Mount {
  long id = 0;             // unique while mounted; a remount gets a new one
  std::string mountPoint;  // host path, unescaped
  std::string fileSystem;  // "tmpfs", "vfat", "iso9660", ...
  std::string source;      // "/dev/sr0", ...
};

// "\040" and the like back to their characters; anything else stays as it is.
std::string UnescapeMountField(std::string_view field);

// One line of mountinfo; none when it lacks the fields of a mount.
std::optional<Mount> ParseMountLine(std::string_view line);

// Every mount of a whole mountinfo text, in table order.
std::vector<Mount> ParseMountTable(std::string_view text);

// The mounts listed by the mountinfo file at path; empty when it cannot be read.
std::vector<Mount> ReadMountTable(const std::string& path = "/proc/self/mountinfo");

// Waits without a timeout until the mount table open at tableFd changes
// (true) or stopFd becomes readable (false). Spends no CPU meanwhile.
bool WaitForMountChange(int tableFd, int stopFd);

}  // namespace yav
