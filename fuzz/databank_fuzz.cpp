// Arbitrary bytes as a databank: Query and Set must not fail, a value that
// was Set is what Query gives, and a rewrite keeps every line of other keys.
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "common/lines.h"
#include "common/text.h"
#include "fuzz_node.h"

using namespace yav;

namespace {

std::string OneLineOf(std::string text) {
  for (char& c : text) c = (c == '\r' || c == '\n') ? ' ' : c;
  return text;
}

// The lines a rewrite must keep: other keys' entries with a value, and
// lines without "=" that are not blank.
bool MustKeep(std::string_view line, const std::string& key) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return !TrimView(line).empty();
  const std::string lineKey = KeyOf(line);
  return equals > 0 && !lineKey.empty() && !EqualsIgnoreCase(lineKey, key) &&
         !ValueOf(line).empty();
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::cerr << "broken: " << what << "\n";
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static fuzz::FuzzNode node;
  const std::string content(reinterpret_cast<const char*>(bytes), size);
  node.WriteC("bank", content);
  node.data.ClearDatabankCaches();
  const std::string bank = "C:\\bank";
  // The key and value come from the input itself, kept to one line.
  std::string key = "K", value = "v";
  if (size > 2) {
    key = Trim(OneLineOf(content.substr(0, std::min<std::size_t>(size / 2, 8))));
    value = Trim(OneLineOf(content.substr(size / 2, 40)));
  }
  if (key.empty() || key.find('=') != std::string::npos) key = "K";
  if (value.empty()) value = "v";
  node.data.Query(bank, key);
  node.data.Set(bank, key, value);
  Check(EqualsIgnoreCase(node.data.Query(bank, key), value), "Set then Query");
  // A value longer than any room forces a rewrite.
  const std::string longer = value + std::string(content.size() + 1, 'x');
  node.data.Set(bank, key, longer);
  const std::string after = node.ReadC("bank");
  node.data.ClearDatabankCaches();
  Check(node.data.Query(bank, key) == longer, "rewrite then Query");
  const auto kept = SplitLines(after);
  std::size_t from = 0;
  ForEachLine(content, [&](LineRef line) {
    if (!MustKeep(line.text, key)) return true;
    // Kept lines stay in their order.
    while (from < kept.size() && kept[from].text != line.text) ++from;
    Check(from < kept.size(), "a rewrite kept every line of other keys");
    ++from;
    return true;
  });
  return 0;
}
