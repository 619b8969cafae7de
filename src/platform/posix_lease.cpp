/*
 * Sets SIGURG as the lease-break signal, asks the lease, gives it back at once when granted, and
 * maps a refusal's errno.
 */
#include "platform/posix_lease.h"

#include <signal.h>

#include <cerrno>

namespace yav::posix {

LeaseAnswer AskLease(int fd, int kind) {
  fcntl(fd, F_SETSIG, SIGURG);
  if (fcntl(fd, F_SETLEASE, kind) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return LeaseAnswer::kGranted;
  }
  if (errno == EAGAIN) return LeaseAnswer::kOpen;
  if (errno == EBUSY) return LeaseAnswer::kBusy;
  return LeaseAnswer::kNone;
}

}  // namespace yav::posix
