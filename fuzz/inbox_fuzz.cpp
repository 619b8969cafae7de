// Arbitrary bytes as an inbox: reading and removing the top entry must not
// fail, and the removal keeps exactly what follows the top entry, each line
// with its own line end (an unended last line gets CR LF).
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "common/lines.h"
#include "fuzz_node.h"

using namespace yav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static fuzz::FuzzNode node;
  const std::string content(reinterpret_cast<const char*>(bytes), size);
  node.WriteC("box.POF", content);
  node.interfaces.ReadTopEntry("C:\\box.POF");
  node.interfaces.DeleteTopEntry("C:\\box.POF");
  std::string expected;
  int headers = 0;
  ForEachLine(content, [&](LineRef line) {
    if (line.text.substr(0, 3) == "---") ++headers;
    if (headers >= 2) expected.append(line.text).append(KeptLineEnd(content, line));
    return true;
  });
  if (size > 0 && node.ReadC("box.POF") != expected) {
    std::cerr << "broken: the removal kept something else than the rest\n";
    std::abort();
  }
  return 0;
}
