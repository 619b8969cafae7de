/*
 * Turns a cluster path into lower-case hexadecimal, two digits per byte, and back. Decoding
 * refuses any text that encoding could not have made, and any path that would hold a NUL.
 */
#include "cluster/relay_wire.h"

namespace yav {

namespace {

constexpr const char* kDigits = "0123456789abcdef";

// Only lower-case digits count, matching what kDigits emits, so "4A" is refused while "4a" gives
// byte 4*16+10 = 74.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeRelayPath(std::string_view clusterPath) {
  std::string text;
  text.reserve(clusterPath.size() * 2);
  for (char c : clusterPath) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::optional<std::string> DecodeRelayPath(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = DigitValue(text[i]);
    const int low = DigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
  }
  // A NUL would end the path early on the far side.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace yav
