// Test helper: work that a test kills at a random moment.
//   rewrite PREFIX DATABANK  rewrites the databank again and again
//   drain PREFIX INBOX       prints each top entry, then removes it
//   peer PREFIX HOSTPATH [N] appends N entries (for ever without N) as the
//                            cluster's other programs do: open, append in
//                            two writes, close, no lock; prints each key
//                            once it is written
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "support/standalone_node.h"

namespace {

int PeerAppends(const std::string& host, long count) {
  for (long n = 0; count < 0 || n < count; ++n) {
    const std::string key = "Peer" + std::to_string(n);
    const std::string value = "=value " + std::to_string(n) + "\r\n";
    const int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) return 1;
    const bool written =
        write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
        write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    close(fd);
    if (!written) return 1;
    std::cout << key << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: fault_worker rewrite|drain|peer PREFIX PATH [N]\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "peer") return PeerAppends(argv[3], argc == 5 ? std::atol(argv[4]) : -1);
  yav::test::StandaloneNode node(argv[2]);
  yav::Databank& data = node.data;
  yav::InterfaceFiles& interfaces = node.interfaces;
  const std::string path = argv[3];
  for (unsigned n = 0;; ++n) {
    if (mode == "rewrite") {
      // Each value is longer than the last, so every write is a rewrite.
      data.Set(path, "Mine", std::string(1 + n % 500, 'x'));
      if (n % 7 == 0) data.RemoveEntry(path, "Mine");
      continue;
    }
    const std::string entry = interfaces.ReadTopEntry(path);
    if (entry.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    std::cout << yav::TrimEntryText(entry) << std::endl;
    interfaces.DeleteTopEntry(path);
  }
}
