// Opens files without ever blocking: the file is opened with O_NONBLOCK (a
// FIFO without a partner or a device cannot hold the caller), then fstat
// tells its type and anything but a regular file is closed again. The name
// is never followed as a symlink.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix_io.h"

namespace yav {

// The regular file name in the directory opened as directory, opened with
// flags (O_CREAT creates it when missing; truncate only once it is known to
// be regular); not ok for anything else.
posix::Descriptor OpenRegularAt(int directory, const char* name, int flags);

// The whole content of an open file; none when it cannot be read or holds
// more than limit bytes.
std::optional<std::string> ReadUpTo(const posix::Descriptor& file, std::size_t limit);
// Replaces the whole content of an open file.
bool ReplaceContent(const posix::Descriptor& file, std::string_view bytes);
// Copies what source holds from where it is read to the end into
// destination, in pieces of a fixed size: memory stays flat however large
// the file is.
bool CopyContent(const posix::Descriptor& source, const posix::Descriptor& destination);
// Makes destination's whole content a copy of source's; a file copied over
// itself (one inode) is left as it is. False when either is not open.
bool CopyWhole(const posix::Descriptor& source, const posix::Descriptor& destination);

}  // namespace yav
