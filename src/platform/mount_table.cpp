/*
 * Parses the kernel's mountinfo text into Mount records and waits for that table to change. Fields
 * splits a line on blanks. ParseMountLine takes the id, the mount point, and the type and source
 * found after the "-" separator, unescaping each of them. ParseMountTable applies it line by line
 * and drops lines that fail. ReadMountTable reads the whole file before parsing, and
 * WaitForMountChange blocks in poll on the table and a stop descriptor.
 */
#include "platform/mount_table.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace yav {

namespace {

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

// Only ' ' splits, and runs of blanks collapse, so "  a  b " gives {"a", "b"} with no empty
// fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    // The last field has no blank after it: find gives npos and min clamps it to the line's end.
    const std::size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Needs three octal digits after the backslash, so "\040" becomes a blank, while a lone
    // backslash or "\09" is copied as it is.
    const bool escape = field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
                        IsOctal(field[i + 2]) && IsOctal(field[i + 3]);
    if (!escape) {
      text += field[i];
      continue;
    }
    const int code = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
    // Three octal digits can exceed 255 (up to 511): only the low 8 bits are kept.
    text += static_cast<char>(code & 0xff);
    i += 3;
  }
  return text;
}

std::optional<Mount> ParseMountLine(std::string_view line) {
  // id parent major:minor root mount-point options [optional...] - type source super-options
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() < 7) return std::nullopt;
  // Optional tags follow the six fixed fields, so the search for "-" starts at field 6. With no
  // "-", separator ends at size and the line is refused, because type and source must follow the
  // separator.
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 2 >= fields.size()) return std::nullopt;
  const std::string id(fields[0]);
  char* end = nullptr;
  const long number = std::strtol(id.c_str(), &end, 10);
  // The id must be digits only: empty text or "12x" is refused.
  if (end == id.c_str() || *end != '\0') return std::nullopt;
  return Mount{number, UnescapeMountField(fields[4]), UnescapeMountField(fields[separator + 1]),
               UnescapeMountField(fields[separator + 2])};
}

std::vector<Mount> ParseMountTable(std::string_view text) {
  std::vector<Mount> mounts;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a line feed still parses; empty lines yield none and are skipped.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (auto mount = ParseMountLine(text.substr(at, end - at))) mounts.push_back(*mount);
    at = end + 1;
  }
  return mounts;
}

std::vector<Mount> ReadMountTable(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // EINTR is retried; an error or end of file stops the loop, keeping what was read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return ParseMountTable(text);
}

bool WaitForMountChange(int tableFd, int stopFd) {
  pollfd watched[2] = {{tableFd, POLLPRI, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    const int ready = poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The stop descriptor is checked first, so a stop wins when both are ready; a wake-up with
    // neither event loops again.
    if (ready < 0 || (watched[1].revents & POLLIN)) return false;
    if (watched[0].revents & (POLLPRI | POLLERR)) return true;
  }
}

}  // namespace yav
