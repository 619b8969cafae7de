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

std::optional<std::string> FileSystem::ReadRequested(const std::string&, std::size_t) {
  return std::nullopt;
}

bool FileSystem::OverwriteRequested(const std::string&, std::string_view) {
  return false;
}

std::optional<FileStat> FileSystem::StatRequested(const std::string&) {
  return std::nullopt;
}

bool FileSystem::CopyRequested(const std::string& from, const std::string& to) {
  const auto content = ReadRequested(from, static_cast<std::size_t>(-1));
  return content && OverwriteRequested(to, *content);
}

bool FileSystem::AppendEntry(const std::string& path, std::string_view bytes) {
  return Append(path, bytes);
}

std::optional<bool> FileSystem::OpenElsewhere(const std::string&) {
  return std::nullopt;
}

std::unique_ptr<FileLock> FileSystem::LockRecords(const std::string&) {
  return nullptr;
}

}  // namespace yav
