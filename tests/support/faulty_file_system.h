// Wraps a file system and lets a test make chosen operations fail, or make
// every stamp keep one modification time as a coarse file-system clock would.
#pragma once

#include <functional>

#include "platform/file_system.h"

namespace yav::test {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& real) : real_(real) {}

  std::function<bool(const std::string& from, const std::string& to)> failRename;
  std::function<bool(const std::string& path)> failRemove;
  std::function<bool(const std::string& path)> failWrite;  // appends and new files
  std::function<bool(const std::string& path)> failRead;
  std::function<void(const std::string& path)> beforeCreate;
  bool frozenTime = false;

  std::optional<FileStat> Stat(const std::string& path) override {
    auto stat = real_.Stat(path);
    if (stat && frozenTime) stat->modifiedSeconds = 1, stat->modifiedNanoseconds = 0;
    return stat;
  }
  std::optional<std::string> ReadAll(const std::string& path) override {
    if (failRead && failRead(path)) return std::nullopt;
    return real_.ReadAll(path);
  }
  bool Append(const std::string& path, std::string_view bytes) override {
    if (failWrite && failWrite(path)) return false;
    return real_.Append(path, bytes);
  }
  bool CreateNew(const std::string& path, std::string_view bytes) override {
    if (beforeCreate) beforeCreate(path);
    if (failWrite && failWrite(path)) return false;
    return real_.CreateNew(path, bytes);
  }
  bool Overwrite(const std::string& path, std::string_view bytes) override {
    return real_.Overwrite(path, bytes);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    if (failRename && failRename(from, to)) return false;
    return real_.Rename(from, to);
  }
  bool Remove(const std::string& path) override {
    if (failRemove && failRemove(path)) return false;
    return real_.Remove(path);
  }
  bool RenameReplacing(const std::string& from, const std::string& to) override {
    if (failRename && failRename(from, to)) return false;
    return real_.RenameReplacing(from, to);
  }
  bool Copy(const std::string& from, const std::string& to) override {
    return real_.Copy(from, to);
  }
  std::optional<std::vector<DirectoryEntry>> List(const std::string& directory) override {
    return real_.List(directory);
  }
  bool MakeDirectories(const std::string& path) override { return real_.MakeDirectories(path); }
  std::unique_ptr<ByteFile> OpenBytes(const std::string& path) override {
    return real_.OpenBytes(path);
  }
  bool AppendShared(const std::string& path, std::string_view bytes) override {
    if (failWrite && failWrite(path)) return false;
    return real_.AppendShared(path, bytes);
  }
  std::unique_ptr<FileLock> LockExclusive(const std::string& path) override {
    return real_.LockExclusive(path);
  }
  std::optional<std::string> ReadRequested(const std::string& path, std::size_t limit) override {
    if (failRead && failRead(path)) return std::nullopt;
    return real_.ReadRequested(path, limit);
  }
  bool OverwriteRequested(const std::string& path, std::string_view bytes) override {
    return real_.OverwriteRequested(path, bytes);
  }
  std::optional<FileStat> StatRequested(const std::string& path) override {
    return real_.StatRequested(path);
  }
  bool AppendEntry(const std::string& path, std::string_view bytes) override {
    if (failWrite && failWrite(path)) return false;
    return real_.AppendEntry(path, bytes);
  }
  // Stands in for the kernel's answer when set (none: cannot tell).
  std::function<std::optional<bool>(const std::string& path)> openElsewhere;
  std::optional<bool> OpenElsewhere(const std::string& path) override {
    if (openElsewhere) return openElsewhere(path);
    return real_.OpenElsewhere(path);
  }
  std::unique_ptr<FileLock> LockRecords(const std::string& path) override {
    return real_.LockRecords(path);
  }

 private:
  FileSystem& real_;
};

}  // namespace yav::test
