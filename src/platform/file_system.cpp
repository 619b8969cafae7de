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

// Where no move is one step, the file gets its new name as a second link,
// and the new empty file then takes its old name in one step. A move and a
// create would leave the name missing a moment: a writer that opens it to
// append, creating it when missing, can then meet the new file half made,
// which a network file system may refuse ("file exists").
bool FileSystem::MoveAside(const std::string& from, const std::string& to) {
  const MoveResult moved = MoveInOneStep(from, to);
  if (moved == MoveResult::kFailed) return false;
  if (moved == MoveResult::kUnsupported) {
    const LinkResult linked = Link(from, to);
    if (linked == LinkResult::kLinked) return EmptyAfterLink(from, to);
    if (linked != LinkResult::kUnsupported || !Rename(from, to)) return false;
  }
  CreateNew(from, "");  // a writer may have made it meanwhile
  return true;
}

// The file has both names: a new empty file takes from, or else from goes
// and one is made; where neither works the link is taken back, and where
// even that fails the file keeps both names.
bool FileSystem::EmptyAfterLink(const std::string& from, const std::string& to) {
  if (ReplaceWithEmpty(from)) return true;
  if (Remove(from)) {
    CreateNew(from, "");
    return true;
  }
  return !Remove(to);
}

bool FileSystem::ReplaceWithEmpty(const std::string& path) {
  const auto file = CreateBeside(path);
  return file && file->Install(path);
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
