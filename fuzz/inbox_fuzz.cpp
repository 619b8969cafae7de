// Arbitrary bytes as an inbox, read both ways an inbox is read.
//
// The agent takes its messages through the inbox's journal (TakeEntry, as
// Receive does): every whole entry comes once, in order, and the inbox is
// left empty with only the journal's log beside it.
//
// The console stand-in and `yavctl entry pop` still read and remove the top
// entry in place (ReadTopEntry, DeleteTopEntry): the removal keeps exactly
// what follows the top entry, each line with its own line end (an unended
// last line gets CR LF).
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "common/lines.h"
#include "fuzz_node.h"
#include "support/fake_clock.h"
#include "whole_entries.h"

using namespace yav;

namespace {

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::cerr << "broken: " << what << "\n";
  std::abort();
}

std::vector<std::string> TakeAll(InterfaceFiles& interfaces) {
  std::vector<std::string> texts;
  for (int round = 0; round < 100000; ++round) {
    std::string text = interfaces.TakeEntry("C:\\inbox.POF", JournalSettings{});
    Expect(!interfaces.TakeFailed(), "taking an entry failed on a sound file system");
    if (text.empty()) break;
    texts.push_back(std::move(text));
    Expect(interfaces.FinishEntries(), "finishing an entry failed");
  }
  return texts;
}

void CheckJournalPath(fuzz::FuzzNode& node, const std::string& content) {
  const std::string temp = node.root + "/drive_c/Temp";
  fuzz::EmptyDirectory(temp);
  node.WriteC("inbox.POF", content);
  // A reader of its own per input, on a clock that lets the quiet time
  // pass at once: an unended last entry is ready after it.
  test::FakeClock clock;
  InterfaceFiles interfaces(node.files, node.log, clock, node.environment, node.node.random,
                            node.data, node.status);
  interfaces.InitInterfaceFileAccess();
  std::vector<std::string> texts = TakeAll(interfaces);
  clock.AdvanceSeconds(30);
  for (std::string& text : TakeAll(interfaces)) texts.push_back(std::move(text));
  TakeAll(interfaces);  // lets the last moved file go
  if (texts != fuzz::WholeEntries(content)) fuzz::ShowMessages(texts, fuzz::WholeEntries(content));
  Expect(texts == fuzz::WholeEntries(content),
         "the journal gave something else than each whole entry once, in order");
  Expect(node.ReadC("inbox.POF").empty(), "the inbox was not left empty");
  for (const std::string& name : fuzz::NamesIn(temp)) {
    Expect(name.ends_with(".journal"), "a moved file stayed behind");
  }
}

void CheckTopEntryRemoval(fuzz::FuzzNode& node, const std::string& content) {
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
  Expect(content.empty() || node.ReadC("box.POF") == expected,
         "the removal kept something else than the rest");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static fuzz::FuzzNode node;
  static const bool ready = [] {
    // The journal's names carry the node's ID, read from STATUS.
    node.WriteC("STATUS", "Local ID=F1\r\n");
    node.data.Set(kRootDatabank, "STATUS", "C:\\STATUS");
    return true;
  }();
  (void)ready;
  const std::string content(reinterpret_cast<const char*>(bytes), size);
  CheckJournalPath(node, content);
  CheckTopEntryRemoval(node, content);
  return 0;
}
