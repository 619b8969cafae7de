// The lease probe: whether anybody else holds a file open, asked of the
// kernel by taking a lease on it and giving it back at once. A write lease
// is granted only while no other descriptor of the file is open at all; a
// read lease, only while none is open for writing. Leases are asked here
// and nowhere else: FileSystem::OpenElsewhere (a file named) and
// HeldFile::OtherWriters (a file this program holds) both come here.
//
// How a break is heard: the lease makes this process the one that an opener
// arriving meanwhile signals. The signal is SIGURG, set on the descriptor
// before the lease is asked, because its default is to be ignored (the
// kernel's own choice, SIGIO, would end the process). Nobody waits for the
// signal: the lease is given back in the next call, so an opener is held up
// for that call at most, never for the kernel's lease-break time.
//
// Protects against: a file being taken for let go while a writer of another
// program still holds it (on this computer; whether a folder's leases see
// other computers is the caller's question, LeaseIsProof).
// Costs: three fcntl calls (the signal, the lease, its return) when it is
// granted, two when it is not. Never waits.
#pragma once

#include <fcntl.h>

namespace yav::posix {

enum class LeaseAnswer {
  kGranted,  // nobody else holds the file as the lease's kind requires
  kOpen,     // refused: another descriptor holds it (EAGAIN)
  kBusy,     // refused: the file is busy otherwise (EBUSY)
  kNone,     // no answer: leases are not offered here
};

// Asks a lease of kind (F_RDLCK or F_WRLCK) on the open file fd and gives
// it back at once.
LeaseAnswer AskLease(int fd, int kind);

}  // namespace yav::posix
