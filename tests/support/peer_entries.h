// What became of an entry "PeerN=value N" that a lock-free peer appended in
// two writes ("PeerN", then "=value N" and its line end), found in a text.
#pragma once

#include <string>
#include <string_view>

namespace yav::test {

enum class PeerEntry {
  kKept,
  // Another writer's line landed between the peer's two writes: the key
  // starts a line that goes on with the other writer's bytes, or stands
  // alone when a line end came before the other line; the value follows on
  // a line of its own, which a rewrite drops, as it drops every line with
  // an empty key. No reader can join them again: the known limit of
  // writers that take no lock and split their entries.
  kInterleaved,
  kLost,
};

inline PeerEntry FateOfPeerEntry(const std::string& text, long n) {
  const std::string key = "Peer" + std::to_string(n);
  if (text.find(key + "=value " + std::to_string(n) + "\r\n") != std::string::npos)
    return PeerEntry::kKept;
  bool keyApart = false;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t after = at + key.size();
    const bool ownLine = at == 0 || text[at - 1] == '\n';
    const char next = after < text.size() ? text[after] : '\n';
    if (ownLine && std::string_view("=0123456789").find(next) == std::string_view::npos)
      keyApart = true;
  }
  return keyApart ? PeerEntry::kInterleaved : PeerEntry::kLost;
}

}  // namespace yav::test
