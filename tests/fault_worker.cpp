// Test helper: work that a test kills at a random moment.
//   rewrite PREFIX DATABANK  rewrites the databank again and again
//   drain PREFIX INBOX       prints each top entry, then removes it
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "support/standalone_node.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: fault_worker rewrite|drain PREFIX PATH\n";
    return 2;
  }
  const std::string mode = argv[1];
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
