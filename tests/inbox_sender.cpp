// Test helper: one sender of the multi-process inbox test. It appends
// COUNT entries "S<id>-<n>" to an interface file, each with a source header.
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/standalone_node.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: inbox_sender PREFIX INBOX ID COUNT\n";
    return 2;
  }
  yav::test::StandaloneNode node(argv[1]);
  yav::InterfaceFiles& interfaces = node.interfaces;
  const std::string id = argv[3];
  const int count = std::atoi(argv[4]);
  for (int n = 0; n < count; ++n) {
    std::string source = "PC" + id;
    interfaces.WriteEntry(argv[2],
                          interfaces.AddSource(source, "S" + id + "-" + std::to_string(n)));
  }
  return 0;
}
