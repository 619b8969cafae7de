// What became of an entry "PeerN=value N" that a lock-free peer appended in
// two writes ("PeerN", then "=value N" and its line end), found in a text.
#pragma once

#include <string>

namespace yav::test {

enum class PeerEntry {
  kKept,
  // Another writer's line landed between the peer's two writes: both
  // halves are there, apart. No reader can join them again; this is the
  // known limit of writers that take no lock and split their entries.
  kInterleaved,
  kLost,
};

inline PeerEntry FateOfPeerEntry(const std::string& text, long n) {
  const std::string key = "Peer" + std::to_string(n);
  const std::string rest = "=value " + std::to_string(n) + "\r\n";
  if (text.find(key + rest) != std::string::npos) return PeerEntry::kKept;
  bool keyApart = false;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const std::size_t after = at + key.size();
    const bool ownLine = at == 0 || text[at - 1] == '\n';
    if (ownLine && after < text.size() && text[after] != '=' &&
        (text[after] < '0' || text[after] > '9'))
      keyApart = true;
  }
  const bool restApart = text.find("\n" + rest) != std::string::npos;
  return keyApart && restApart ? PeerEntry::kInterleaved : PeerEntry::kLost;
}

}  // namespace yav::test
