/*
 * Caches, per cluster path, a Place found by the caller's callback, so that See answers with one
 * fstatat inside the held directory. A place is reused only while the drive map has not been
 * reread and it is younger than kHeldSeconds. A place is looked up only for a path polled again
 * within kHeldSeconds, so a path seen once costs no lookup. Reaching the size limit clears the
 * whole cache.
 */
#include "platform/held_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "platform/posix_io.h"

namespace yav {

namespace {

// Polled paths are few (a node's inboxes); a caller polling many more only
// finds their folders anew.
constexpr std::size_t kMostHeldFolders = 32;

double HeldFoldersClock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

std::optional<FileSystem::Sighting> HeldFolders::See(
    const std::string& clusterPath, const std::function<std::optional<Place>()>& place) {
  Held* held = Found(clusterPath, place);
  if (!held) return std::nullopt;
  struct stat info {};
  // Symlinks are not followed; a symlink then falls through to no answer.
  if (fstatat(held->place->directory.get(), held->place->Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // ENOENT proves absence; any other error drops the place, and the caller looks by name.
    if (errno == ENOENT) return FileSystem::Sighting{std::nullopt, true};
    held->place.reset();
    return std::nullopt;
  }
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    return FileSystem::Sighting{posix::FactsOf(info), false};
  }
  return std::nullopt;
}

HeldFolders::Held* HeldFolders::Found(const std::string& clusterPath,
                                      const std::function<std::optional<Place>()>& place) {
  const double now = HeldFoldersClock();
  if (held_.size() >= kMostHeldFolders && !held_.contains(clusterPath)) held_.clear();
  Held& held = held_[clusterPath];
  const double polledBefore = held.polledAt;
  held.polledAt = now;
  if (held.place && held.mapReading == drives_.Readings() && now - held.foundAt < kHeldSeconds) {
    return &held;
  }
  held.place.reset();
  // A first poll, or one after a pause of kHeldSeconds, gets nothing: only paths polled repeatedly
  // are worth a held folder.
  if (polledBefore < 0 || now - polledBefore >= kHeldSeconds) return nullptr;
  auto found = place();
  if (!found || found->name.empty()) return nullptr;
  held.place = std::move(*found);
  held.mapReading = drives_.Readings();
  held.foundAt = now;
  return &held;
}

}  // namespace yav
