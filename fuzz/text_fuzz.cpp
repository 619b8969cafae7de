// Arbitrary texts through the small readers: the source header, addresses,
// lenient numbers and command lines. None may fail, and a header made by
// AddSource is split back into its computer and text.
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "common/text.h"
#include "fuzz_node.h"
#include "platform/command_line.h"
#include "tavo/tavo.h"

using namespace yav;

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::cerr << "broken: " << what << "\n";
  std::abort();
}

// A command line that gives these arguments back when split.
std::string Quote(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    line += " \"";
    std::size_t backslashes = 0;
    for (char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');
    line += "\"";
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static fuzz::FuzzNode node;
  static ConsoleMessaging messaging(node.data, node.interfaces, node.status, node.log,
                                    node.environment);
  static Tavo tavo(node.data, node.interfaces, messaging, node.status, node.log, node.files);
  const std::string text(reinterpret_cast<const char*>(bytes), size);

  node.interfaces.SplitSource(text);
  tavo.AnalyzeURL(text);
  LenientNumber(text);
  const auto arguments = SplitArguments(text);
  Check(SplitArguments(Quote(arguments)) == arguments, "arguments quoted and split again");
  SplitCommandLine(text);

  const std::string computer = "PC" + std::to_string(size);
  const std::string message = Trim(text);
  if (message.empty() || message.find("\r\n") != std::string::npos) return 0;
  std::string from = computer;
  const SourcedText split = node.interfaces.SplitSource(node.interfaces.AddSource(from, message));
  Check(split.Source == computer, "source header round trip");
  return 0;
}
