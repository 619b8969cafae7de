#include "platform/file_system.h"

#include "common/lines.h"

namespace yav {

std::optional<unsigned char> ByteFile::ReadByte(std::int64_t position) {
  const auto bytes = ReadAt(position, 1);
  if (!bytes) return std::nullopt;
  return static_cast<unsigned char>((*bytes)[0]);
}

bool ByteFile::WriteByte(std::int64_t position, unsigned char byte) {
  const char c = static_cast<char>(byte);
  return WriteAt(position, std::string_view(&c, 1));
}

FileSystem::Sighting FileSystem::See(const std::string& path) {
  Sighting seen{Stat(path)};
  seen.absent = !seen.stat && Absent(path);
  return seen;
}

bool FileSystem::IsFile(const std::string& path) {
  const auto stat = Stat(path);
  return stat && stat->isFile;
}

bool FileSystem::IsDirectory(const std::string& path) {
  const auto stat = Stat(path);
  return stat && stat->isDirectory;
}

bool FileSystem::AppendLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return Append(path, bytes);
}

std::optional<std::vector<std::string>> FileSystem::ReadLines(const std::string& path) {
  const auto content = ReadAll(path);
  if (!content) return std::nullopt;
  std::vector<std::string> lines;
  for (const LineRef& line : SplitLines(*content)) lines.emplace_back(line.text);
  return lines;
}

}  // namespace yav
