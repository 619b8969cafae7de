// Wraps a file system and lets a test make chosen operations fail, act as
// another program at chosen moments, make every stamp keep one
// modification time as a coarse file-system clock would, or record the
// order of the calls.
#pragma once

#include <functional>
#include <vector>

#include "platform/file_system.h"

namespace yav::test {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& real) : real_(real) {}

  std::function<bool(const std::string& from, const std::string& to)> failRename;
  std::function<bool(const std::string& path)> failRemove;
  std::function<bool(const std::string& path)> failWrite;  // appends and new files
  std::function<bool(const std::string& path)> failRead;
  // Runs before a file is made under a new name (created or linked).
  std::function<void(const std::string& path)> beforeCreate;
  // Runs before a file is opened for byte writes (an inscription).
  std::function<void(const std::string& path)> beforeOpenBytes;
  // May change what a read of the whole file returns (bytes read before
  // another writer's data landed).
  std::function<void(const std::string& path, std::string& content)> afterRead;
  // Runs before a new file takes the name it replaces (failRename gets ""
  // for its old name).
  std::function<void(const std::string& path)> beforeInstall;
  // Runs each time the engine asks whether a held file still has writers.
  std::function<void()> onWritersAsked;
  bool frozenTime = false;
  bool wholeSeconds = false;  // times without their fraction, as some file systems keep them
  // Added to every file's age, as if the files had been written that long ago.
  std::int64_t ageShiftNanoseconds = 0;
  bool noHardLinks = false;
  bool noOneStepMoves = false;  // as a file system without the no-replace rename
  bool noWriterCheck = false;   // held files cannot tell their writers
  // When set, receives one line per call that changes or syncs files.
  std::vector<std::string>* calls = nullptr;
  // Called before each call that changes or syncs files, with its line.
  std::function<void(const std::string& call)> onCall;

  // Called before each Stat and each LockRecords, with its path.
  std::function<void(const std::string& path)> onStat;
  std::function<void(const std::string& path)> onLockRecords;

  std::optional<FileStat> Stat(const std::string& path) override {
    if (onStat) onStat(path);
    return Stamped(real_.Stat(path));
  }
  std::optional<std::string> ReadAll(const std::string& path) override {
    if (failRead && failRead(path)) return std::nullopt;
    auto content = real_.ReadAll(path);
    if (content && afterRead) afterRead(path, *content);
    return content;
  }
  bool Append(const std::string& path, std::string_view bytes) override {
    Record("append " + path);
    if (failWrite && failWrite(path)) return false;
    return real_.Append(path, bytes);
  }
  bool CreateNew(const std::string& path, std::string_view bytes) override {
    Record("create " + path);
    if (beforeCreate) beforeCreate(path);
    if (failWrite && failWrite(path)) return false;
    return real_.CreateNew(path, bytes);
  }
  bool Overwrite(const std::string& path, std::string_view bytes) override {
    Record("overwrite " + path);
    return real_.Overwrite(path, bytes);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    Record("rename " + from + " " + to);
    if (failRename && failRename(from, to)) return false;
    return real_.Rename(from, to);
  }
  MoveResult MoveInOneStep(const std::string& from, const std::string& to) override {
    Record("move in one step " + from + " " + to);
    if (noOneStepMoves) return MoveResult::kUnsupported;
    if (failRename && failRename(from, to)) return MoveResult::kFailed;
    return real_.MoveInOneStep(from, to);
  }
  bool Remove(const std::string& path) override {
    Record("remove " + path);
    if (failRemove && failRemove(path)) return false;
    return real_.Remove(path);
  }
  bool Copy(const std::string& from, const std::string& to) override {
    return real_.Copy(from, to);
  }
  std::optional<std::vector<DirectoryEntry>> List(const std::string& directory) override {
    return real_.List(directory);
  }
  bool MakeDirectories(const std::string& path) override { return real_.MakeDirectories(path); }
  std::unique_ptr<ByteFile> OpenBytes(const std::string& path) override {
    if (beforeOpenBytes) beforeOpenBytes(path);
    return real_.OpenBytes(path);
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
  bool CopyRequested(const std::string& from, const std::string& to) override {
    if (failRead && failRead(from)) return false;
    return real_.CopyRequested(from, to);
  }
  bool AppendEntry(const std::string& path, std::string_view bytes) override {
    Record("append " + path);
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
    if (onLockRecords) onLockRecords(path);
    auto lock = real_.LockRecords(path);
    if (!lock) return nullptr;
    return std::make_unique<Lock>(*this, std::move(lock), path);
  }
  LinkResult Link(const std::string& from, const std::string& to) override {
    Record("link " + from + " " + to);
    if (beforeCreate) beforeCreate(to);
    if (noHardLinks) return LinkResult::kUnsupported;
    if (failWrite && failWrite(to)) return LinkResult::kFailed;
    return real_.Link(from, to);
  }
  std::unique_ptr<HeldFile> Hold(const std::string& path) override {
    auto held = real_.Hold(path);
    if (!held) return nullptr;
    return std::make_unique<Held>(*this, std::move(held), path);
  }
  std::unique_ptr<TurnFile> HoldForTurns(const std::string& path) override {
    auto held = real_.HoldForTurns(path);
    if (!held) return nullptr;
    return std::make_unique<Turns>(*this, std::move(held), path);
  }
  std::unique_ptr<NewFile> CreateBeside(const std::string& path) override {
    Record("new file beside " + path);
    if (failWrite && failWrite(path)) return nullptr;
    auto file = real_.CreateBeside(path);
    if (!file) return nullptr;
    return std::make_unique<New>(*this, std::move(file));
  }
  bool SyncDirectoryOf(const std::string& path) override {
    Record("sync directory of " + path);
    return real_.SyncDirectoryOf(path);
  }
  RecordLock TryLockRecord(const std::string& path, std::uint64_t record) override {
    return real_.TryLockRecord(path, record);
  }

 private:
  std::optional<FileStat> Stamped(std::optional<FileStat> stat) const {
    if (stat && frozenTime) stat->modifiedSeconds = 1, stat->modifiedNanoseconds = 0;
    if (stat && wholeSeconds) stat->modifiedNanoseconds = 0;
    // A frozen clock keeps the files' true ages: they change now.
    if (stat && !frozenTime) stat->ageNanoseconds += ageShiftNanoseconds;
    return stat;
  }
  void Record(const std::string& call) {
    if (onCall) onCall(call);
    if (calls) calls->push_back(call);
  }

  class Held : public HeldFile {
   public:
    Held(FaultyFileSystem& owner, std::unique_ptr<HeldFile> real, std::string path)
        : owner_(owner), real_(std::move(real)), path_(std::move(path)) {}
    std::optional<std::string> ReadAll() override { return real_->ReadAll(); }
    std::optional<std::string> ReadAt(std::int64_t position, std::size_t count) override {
      if (owner_.failRead && owner_.failRead(path_)) return std::nullopt;
      return real_->ReadAt(position, count);
    }
    // Counted and stamped as a look at the held file's name would be.
    std::optional<FileStat> Stat() override {
      if (owner_.onStat) owner_.onStat(path_);
      return owner_.Stamped(real_->Stat());
    }
    // Where a test stands in for the kernel's answer, a held file gets it too.
    Writers OtherWriters() override {
      if (owner_.onWritersAsked) owner_.onWritersAsked();
      if (owner_.openElsewhere) {
        const auto open = owner_.openElsewhere(path_);
        return !open ? Writers::kUnknown : *open ? Writers::kSome : Writers::kNone;
      }
      const Writers writers = real_->OtherWriters();
      return owner_.noWriterCheck ? Writers::kUnknown : writers;
    }

   private:
    FaultyFileSystem& owner_;
    std::unique_ptr<HeldFile> real_;
    std::string path_;
  };

  // Looks through a lock are counted and stamped as looks at its name.
  class Lock : public FileLock {
   public:
    Lock(FaultyFileSystem& owner, std::unique_ptr<FileLock> real, std::string path)
        : owner_(owner), real_(std::move(real)), path_(std::move(path)) {}
    std::optional<FileStat> Stat() override {
      if (owner_.onStat) owner_.onStat(path_);
      return owner_.Stamped(real_->Stat());
    }

   private:
    FaultyFileSystem& owner_;
    std::unique_ptr<FileLock> real_;
    std::string path_;
  };

  // Calls through a file held for turns meet the faults and hooks that the
  // same calls at its name meet.
  class Turns : public TurnFile {
   public:
    Turns(FaultyFileSystem& owner, std::unique_ptr<TurnFile> real, std::string path)
        : owner_(owner), real_(std::move(real)), path_(std::move(path)) {}
    std::unique_ptr<FileLock> Take() override {
      if (owner_.onLockRecords) owner_.onLockRecords(path_);
      auto lock = real_->Take();
      if (!lock) return nullptr;
      return std::make_unique<Lock>(owner_, std::move(lock), path_);
    }
    std::optional<FileStat> Stat() override {
      if (owner_.onStat) owner_.onStat(path_);
      return owner_.Stamped(real_->Stat());
    }
    std::optional<std::string> ReadAll() override {
      if (owner_.failRead && owner_.failRead(path_)) return std::nullopt;
      auto content = real_->ReadAll();
      if (content && owner_.afterRead) owner_.afterRead(path_, *content);
      return content;
    }
    bool AppendEntry(std::string_view bytes) override {
      owner_.Record("append " + path_);
      if (owner_.failWrite && owner_.failWrite(path_)) return false;
      return real_->AppendEntry(bytes);
    }
    bool Empty() override {
      owner_.Record("overwrite " + path_);
      return real_->Empty();
    }

   private:
    FaultyFileSystem& owner_;
    std::unique_ptr<TurnFile> real_;
    std::string path_;
  };

  class New : public NewFile {
   public:
    New(FaultyFileSystem& owner, std::unique_ptr<NewFile> real)
        : owner_(owner), real_(std::move(real)) {}
    bool Write(std::string_view bytes) override {
      owner_.Record("write new file");
      return real_->Write(bytes);
    }
    bool Sync() override {
      owner_.Record("sync new file");
      return real_->Sync();
    }
    bool Install(const std::string& path) override {
      owner_.Record("install new file as " + path);
      if (owner_.beforeInstall) owner_.beforeInstall(path);
      if (owner_.failWrite && owner_.failWrite(path)) return false;
      if (owner_.failRename && owner_.failRename("", path)) return false;
      return real_->Install(path);
    }

   private:
    FaultyFileSystem& owner_;
    std::unique_ptr<NewFile> real_;
  };

  FileSystem& real_;
};

}  // namespace yav::test
