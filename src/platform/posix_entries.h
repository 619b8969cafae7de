// Whole-entry appends and record locks on an open mailbox file, shared by
// the appends at a file's name and those through a file held for turns.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace yav::posix {

// Record locks split a file's lock space in two: the bytes below kAppendTurn
// are the file's records (FileSystem::LockRecords), the byte at kAppendTurn
// is the turn of our appenders. A holder of the records may thus append to
// the same file.
inline constexpr off_t kAppendTurn = off_t{1} << 40;

// Sets a record lock of type (F_WRLCK, F_UNLCK) on the range, waiting for
// its holder or not: a lock of the open file itself where the kernel has
// them (so that two holders in one process exclude each other too), else a
// classic process lock. False with errno set when it could not be set.
bool SetRange(int fd, short type, off_t start, off_t length, bool wait);
// Waits for an exclusive lock on the range.
bool LockRange(int fd, off_t start, off_t length);
// False when the lock could not be given back: only closing the file does.
bool UnlockRange(int fd, off_t start, off_t length);
// Appends bytes to fd (opened with O_APPEND) as FileSystem::AppendEntry
// describes, in the appenders' turn; true when every byte is in the file.
// For a descriptor closed right after.
bool AppendWholeEntry(int fd, std::string_view bytes);
// The same for a caller that holds the file's records, where every
// appender of the file takes them first: no appenders' turn is taken.
bool AppendWholeEntryInTurn(int fd, std::string_view bytes);

}  // namespace yav::posix
