/*
 * FNV-1a in 64 and 32 bits, each byte xor'ed in before the multiply, with unsigned wrap-around,
 * plus the hex text of a hash's leading digits.
 */
#include "sharing/fnv_hash.h"

#include <cstdio>

namespace yav {

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::uint32_t Fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 2166136261U;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
  return hash;
}

std::string LeadingHex(std::uint64_t value, int digits) {
  char text[17];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  // The most significant digits are kept: 0xabc at 8 digits gives "00000abc".
  return std::string(text).substr(0, static_cast<std::size_t>(digits));
}

}  // namespace yav
