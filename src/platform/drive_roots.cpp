/*
 * Keeps one O_PATH descriptor per drive root and reuses it while two watches report no change:
 * /proc/self/mountinfo, polled for POLLPRI, and an inotify watch on the dosdevices folder. The
 * watches are set up on the first look; if that fails, Unchanged always answers false, so Root
 * lets go of every held root and opens its own afresh each time. WentStale lets a caller drop one
 * root after a call beneath it failed, so that a retry reopens it.
 */
#include "platform/drive_roots.h"

#include <poll.h>
#include <sys/inotify.h>

#include <cerrno>

namespace yav {

namespace {

char UpperLetter(char letter) {
  return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
}

// Reads every pending event of a non-blocking inotify descriptor.
void DrainEvents(int fd) {
  // The buffer is aligned for inotify_event records, though their content is thrown away.
  alignas(inotify_event) char buffer[4096];
  // With IN_NONBLOCK the read fails once the queue is empty, which ends the loop.
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

bool DriveRoots::Watch() {
  mounts_ = posix::Descriptor(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  entries_ = posix::Descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!mounts_.ok() || !entries_.ok()) return false;
  const std::string folder = drives_.Prefix() + "/dosdevices";
  // IN_DELETE_SELF and IN_MOVE_SELF report the folder itself going, and IN_ONLYDIR makes the watch
  // fail unless it is a directory.
  constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  return inotify_add_watch(entries_.get(), folder.c_str(), kChanges) >= 0;
}

bool DriveRoots::Unchanged() {
  if (watch_ == Watching::kNotYet) {
    watch_ = Watch() ? Watching::kYes : Watching::kNever;
    // Both descriptors are dropped so that nothing stays open when unwatched.
    if (watch_ == Watching::kNever) mounts_ = posix::Descriptor(), entries_ = posix::Descriptor();
  }
  if (watch_ == Watching::kNever) return false;
  pollfd watches[2] = {{mounts_.get(), POLLPRI, 0}, {entries_.get(), POLLIN, 0}};
  int ready;
  do {
    // A timeout of zero never waits; a failure other than EINTR gives a negative count and is
    // taken as a change.
    ready = poll(watches, 2, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return true;
  // The mount table's descriptor reports each change once; the folder's
  // events are read away. Either way every root is opened afresh.
  if (watches[1].revents & POLLIN) DrainEvents(entries_.get());
  return false;
}

int DriveRoots::Root(char letter) {
  letter = UpperLetter(letter);
  const auto path = drives_.DriveRoot(letter);
  if (!path) return -1;
  // Any change lets go of every held root, not just the one affected.
  if (!Unchanged()) held_.clear();
  Held& held = held_[letter];
  // Comparing paths catches a Reload that pointed the letter at another folder.
  if (held.fd.ok() && held.path == *path) return held.fd.get();
  held.path = *path;
  // A failed open leaves fd not ok, so -1 is returned and the next call tries again.
  held.fd = posix::Descriptor(open(path->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return held.fd.get();
}

bool DriveRoots::WentStale(char letter, int error) {
  const auto found = held_.find(UpperLetter(letter));
  if (found == held_.end() || !found->second.fd.ok()) return false;
  // A removed folder keeps no link: every name beneath it is missing.
  struct stat info {};
  const bool stale =
      error == ESTALE ||
      (error == ENOENT && fstat(found->second.fd.get(), &info) == 0 && info.st_nlink == 0);
  if (stale) held_.erase(found);
  return stale;
}

}  // namespace yav
