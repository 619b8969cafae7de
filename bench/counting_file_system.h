// Wraps a file system and counts the calls that reach one drive (by the
// kind of call), including those made through the files it hands out.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/text.h"
#include "platform/file_system.h"

namespace yav::bench {

// Forwards every call to real_ unchanged and counts it in counts and byPath when a path it names
// lies on drive_. Objects handed out for such paths are wrapped so that their own calls are
// counted too.
class CountingFileSystem : public FileSystem {
 public:
  // real must outlive this object. drive is compared with the result of Upper on a path's first
  // character.
  CountingFileSystem(FileSystem& real, char drive) : real_(real), drive_(drive) {}

  // Public, so a benchmark can read or clear it between runs.
  std::map<std::string, long> counts;  // by kind of call
  // Keyed "kind path", using only the first path of a two-path call. With drive 'C',
  // Rename("D:\\a", "C:\\b") is counted as "rename D:\\a".
  std::map<std::string, long> byPath;  // by kind of call and path
  // Sums every kind, including the wrapper kinds such as "held read" that never appear in byPath.
  long Total() const {
    long total = 0;
    for (const auto& [kind, count] : counts) total += count;
    return total;
  }

  std::optional<FileStat> Stat(const std::string& path) override {
    Count("stat", path);
    return real_.Stat(path);
  }
  // See is counted under "stat", the same kind as Stat.
  Sighting See(const std::string& path) override {
    Count("stat", path);
    return real_.See(path);
  }
  std::optional<std::string> ReadAll(const std::string& path) override {
    Count("read", path);
    return real_.ReadAll(path);
  }
  bool Append(const std::string& path, std::string_view bytes) override {
    Count("append", path);
    return real_.Append(path, bytes);
  }
  bool CreateNew(const std::string& path, std::string_view bytes) override {
    Count("create", path);
    return real_.CreateNew(path, bytes);
  }
  bool Overwrite(const std::string& path, std::string_view bytes) override {
    Count("overwrite", path);
    return real_.Overwrite(path, bytes);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    Count("rename", from, to);
    return real_.Rename(from, to);
  }
  MoveResult MoveInOneStep(const std::string& from, const std::string& to) override {
    Count("move in one step", from, to);
    return real_.MoveInOneStep(from, to);
  }
  bool Remove(const std::string& path) override {
    Count("remove", path);
    return real_.Remove(path);
  }
  bool Copy(const std::string& from, const std::string& to) override {
    Count("copy", from, to);
    return real_.Copy(from, to);
  }
  std::optional<std::vector<DirectoryEntry>> List(const std::string& directory) override {
    Count("list", directory);
    return real_.List(directory);
  }
  bool MakeDirectories(const std::string& path) override {
    Count("mkdir", path);
    return real_.MakeDirectories(path);
  }
  // The open is counted even when it fails. A file off the drive is returned unwrapped, so its
  // reads and writes are not counted.
  std::unique_ptr<ByteFile> OpenBytes(const std::string& path) override {
    Count("open bytes", path);
    auto file = real_.OpenBytes(path);
    if (!file || !OnDrive(path)) return file;
    return std::make_unique<Bytes>(*this, std::move(file));
  }
  // The Requested variants share the kinds of their plain counterparts, so counts cannot tell them
  // apart. byPath cannot either.
  std::optional<std::string> ReadRequested(const std::string& path, std::size_t limit) override {
    Count("read", path);
    return real_.ReadRequested(path, limit);
  }
  bool OverwriteRequested(const std::string& path, std::string_view bytes) override {
    Count("overwrite", path);
    return real_.OverwriteRequested(path, bytes);
  }
  std::optional<FileStat> StatRequested(const std::string& path) override {
    Count("stat", path);
    return real_.StatRequested(path);
  }
  bool CopyRequested(const std::string& from, const std::string& to) override {
    Count("copy", from, to);
    return real_.CopyRequested(from, to);
  }
  bool AppendEntry(const std::string& path, std::string_view bytes) override {
    Count("append entry", path);
    return real_.AppendEntry(path, bytes);
  }
  std::optional<bool> OpenElsewhere(const std::string& path) override {
    Count("open elsewhere", path);
    return real_.OpenElsewhere(path);
  }
  std::unique_ptr<FileLock> LockRecords(const std::string& path) override {
    Count("lock records", path);
    auto lock = real_.LockRecords(path);
    if (!lock || !OnDrive(path)) return lock;
    return std::make_unique<Lock>(*this, std::move(lock));
  }
  LinkResult Link(const std::string& from, const std::string& to) override {
    Count("link", from, to);
    return real_.Link(from, to);
  }
  std::unique_ptr<HeldFile> Hold(const std::string& path) override {
    Count("hold", path);
    auto held = real_.Hold(path);
    if (!held || !OnDrive(path)) return held;
    return std::make_unique<Held>(*this, std::move(held));
  }
  std::unique_ptr<TurnFile> HoldForTurns(const std::string& path) override {
    Count("hold for turns", path);
    auto held = real_.HoldForTurns(path);
    if (!held || !OnDrive(path)) return held;
    return std::make_unique<Turns>(*this, std::move(held));
  }
  std::unique_ptr<NewFile> CreateBeside(const std::string& path) override {
    Count("new file", path);
    auto file = real_.CreateBeside(path);
    if (!file || !OnDrive(path)) return file;
    return std::make_unique<New>(*this, std::move(file));
  }
  bool SyncDirectoryOf(const std::string& path) override {
    Count("sync directory", path);
    return real_.SyncDirectoryOf(path);
  }
  // Only the path goes into the key; the record number is not counted.
  RecordLock TryLockRecord(const std::string& path, std::uint64_t record) override {
    Count("try lock", path);
    return real_.TryLockRecord(path, record);
  }

 private:
  // A path needs at least two characters with ':' second. An empty string or a "\\\\server" path
  // is never on the drive.
  bool OnDrive(const std::string& path) const {
    return path.size() >= 2 && path[1] == ':' && Upper(path.substr(0, 1))[0] == drive_;
  }
  // The call is counted when either path lies on the drive. The default empty other never matches
  // on its own.
  void Count(const char* kind, const std::string& path, const std::string& other = "") {
    if (!OnDrive(path) && !OnDrive(other)) return;
    ++counts[kind];
    ++byPath[std::string(kind) + " " + path];
  }

  // The wrapper classes add to counts only, never to byPath. They need no drive check because they
  // are made only for paths on the drive.
  class Held : public HeldFile {
   public:
    Held(CountingFileSystem& owner, std::unique_ptr<HeldFile> real)
        : owner_(owner), real_(std::move(real)) {}
    std::optional<std::string> ReadAll() override {
      ++owner_.counts["held read"];
      return real_->ReadAll();
    }
    std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) override {
      ++owner_.counts["held read"];
      return real_->ReadAt(position, count);
    }
    std::optional<FileStat> Stat() override {
      ++owner_.counts["held stat"];
      return real_->Stat();
    }
    Writers OtherWriters() override {
      ++owner_.counts["held writers"];
      return real_->OtherWriters();
    }

   private:
    CountingFileSystem& owner_;
    std::unique_ptr<HeldFile> real_;
  };

  // Wraps locks from both LockRecords and Turns::Take, so both report their Stat as "locked stat".
  class Lock : public FileLock {
   public:
    Lock(CountingFileSystem& owner, std::unique_ptr<FileLock> real)
        : owner_(owner), real_(std::move(real)) {}
    std::optional<FileStat> Stat() override {
      ++owner_.counts["locked stat"];
      return real_->Stat();
    }

   private:
    CountingFileSystem& owner_;
    std::unique_ptr<FileLock> real_;
  };

  class Turns : public TurnFile {
   public:
    Turns(CountingFileSystem& owner, std::unique_ptr<TurnFile> real)
        : owner_(owner), real_(std::move(real)) {}
    // Every attempt is counted, even when no lock is returned. A lock that is returned is wrapped
    // so that its Stat is counted as well.
    std::unique_ptr<FileLock> Take() override {
      ++owner_.counts["held lock"];
      auto lock = real_->Take();
      if (!lock) return lock;
      return std::make_unique<Lock>(owner_, std::move(lock));
    }
    std::optional<FileStat> Stat() override {
      ++owner_.counts["held stat"];
      return real_->Stat();
    }
    std::optional<std::string> ReadAll() override {
      ++owner_.counts["held read"];
      return real_->ReadAll();
    }
    bool AppendEntry(std::string_view bytes) override {
      ++owner_.counts["held append"];
      return real_->AppendEntry(bytes);
    }
    bool Empty() override {
      ++owner_.counts["held empty"];
      return real_->Empty();
    }

   private:
    CountingFileSystem& owner_;
    std::unique_ptr<TurnFile> real_;
  };

  class Bytes : public ByteFile {
   public:
    Bytes(CountingFileSystem& owner, std::unique_ptr<ByteFile> real)
        : owner_(owner), real_(std::move(real)) {}
    std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) override {
      ++owner_.counts["bytes read"];
      return real_->ReadAt(position, count);
    }
    bool WriteAt(std::int64_t position, std::string_view bytes) override {
      ++owner_.counts["bytes write"];
      return real_->WriteAt(position, bytes);
    }

   private:
    CountingFileSystem& owner_;
    std::unique_ptr<ByteFile> real_;
  };

  class New : public NewFile {
   public:
    New(CountingFileSystem& owner, std::unique_ptr<NewFile> real)
        : owner_(owner), real_(std::move(real)) {}
    bool Write(std::string_view bytes) override {
      ++owner_.counts["new file write"];
      return real_->Write(bytes);
    }
    bool Sync() override {
      ++owner_.counts["new file sync"];
      return real_->Sync();
    }
    // Counted whatever drive path names: the file was counted as created beside a path on the
    // drive.
    bool Install(const std::string& path) override {
      ++owner_.counts["new file install"];
      return real_->Install(path);
    }

   private:
    CountingFileSystem& owner_;
    std::unique_ptr<NewFile> real_;
  };

  FileSystem& real_;
  char drive_;
};

}  // namespace yav::bench
