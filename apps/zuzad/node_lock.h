// One agent per node: an advisory record lock (fcntl, which network file
// systems honour too) on the file "zuzad.lock" of the node's prefix, held
// for as long as the agent runs. The file names the process that holds it.
#pragma once

#include <string>

#include "platform/descriptor.h"

namespace yav::zuzad {

class NodeLock {
 public:
  // Takes the lock; Held() tells whether it was taken.
  explicit NodeLock(const std::string& prefix);
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  bool Held() const { return held_; }
  // Another agent holds it: this one must not run.
  bool Taken() const { return taken_; }
  // Why the lock was not taken, naming the process that holds it.
  const std::string& Problem() const { return problem_; }

 private:
  Descriptor fd_;  // closing it releases the lock
  bool held_ = false;
  bool taken_ = false;
  std::string problem_;
};

}  // namespace yav::zuzad
