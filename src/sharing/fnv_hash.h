// The one hash of shared-file names and lock records: FNV-1a over the bytes
// of a text. It stays the same across builds and hosts, so that every node
// and every run that derives a name or a lock record from a path derives
// the same one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yav {

// The offset basis of the names and lock records already on the disks and
// drives. It is one digit short of the published FNV basis; the names stay
// what they are, so it stays too.
inline constexpr std::uint64_t kFnv64Basis = 1469598103934665603ull;

// 64-bit FNV-1a of bytes, going on from hash (the basis for a fresh one).
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash = kFnv64Basis);
// 32-bit FNV-1a of bytes.
std::uint32_t Fnv1a32(std::string_view bytes);

// The leading digits of value written in lower-case hexadecimal, padded to
// at least digits: how kept files name a hash.
std::string LeadingHex(std::uint64_t value, int digits);

}  // namespace yav
