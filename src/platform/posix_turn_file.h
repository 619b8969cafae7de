// A file held open for turns through one descriptor (FileSystem::HoldForTurns).
#pragma once

#include "platform/descriptor.h"
#include "platform/file_system.h"

namespace yav::posix {

class HeldTurnFile : public TurnFile {
 public:
  // fd: opened for reading and appending.
  explicit HeldTurnFile(Descriptor fd) : fd_(std::move(fd)) {}

  std::unique_ptr<FileLock> Take() override;
  std::optional<FileStat> Stat() override;
  std::optional<std::string> ReadAll() override;
  bool AppendEntry(std::string_view bytes) override;
  bool Empty() override;

 private:
  friend class TurnLock;
  Descriptor fd_;
  bool inTurn_ = false;  // while a lock Take gave is held
};

}  // namespace yav::posix
