// Several processes append entries to one inbox while this process takes
// them one by one with Receive: every entry arrives exactly once.
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "support/child_process.h"
#include "support/node_fixture.h"

namespace yav {
namespace {

// With 3 senders of 150 entries each, the loop below waits for 3 × 150 = 450 entries in all.
constexpr int kSenders = 3;
constexpr int kEntriesEach = 150;

class InboxStressTest : public test::NodeFixture {};

TEST_F(InboxStressTest, EveryEntrySentIsReceivedExactlyOnce) {
  StandardRandom realRandom;
  InterfaceFiles reader(prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env(), realRandom, data,
                        status);
  reader.InitInterfaceFileAccess();
  ConsoleMessaging inbox(data, reader, status, prefix.Log(), prefix.Env());
  // Adds a WRITE line to FileLoc that names C:\YAV\WRITE.POF, the same path every sender is given,
  // before any Receive call.
  Write("FileLoc", Read("FileLoc") + "WRITE interface=C:\\YAV\\WRITE.POF\r\n");

  std::vector<std::unique_ptr<test::ChildProcess>> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.push_back(std::make_unique<test::ChildProcess>(
        std::vector<std::string>{SENDER_PATH, prefix.Root(), "C:\\YAV\\WRITE.POF",
                                 std::to_string(s), std::to_string(kEntriesEach)},
        "/dev/null"));
  }
  std::map<std::string, int> received;
  int total = 0;
  // An empty text from Receive counts as no entry. Each other entry is keyed by its source and
  // text, so an entry received twice shows as a count of 2.
  const auto take = [&] {
    const std::string text = inbox.Receive("WRITE", 0);
    if (text.empty()) return false;
    ++received[inbox.LastSource() + ":" + text];
    ++total;
    return true;
  };
  // The 50-second bound only stops a hung run; the loop ends as soon as all 450 entries have
  // arrived.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(50);
  while (total < kSenders * kEntriesEach && std::chrono::steady_clock::now() < deadline) {
    if (!take()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Draining again after every sender has exited picks up entries that came after the deadline,
  // and lets a surplus show in total.
  for (auto& sender : senders) EXPECT_EQ(sender->Wait(), 0);
  while (take()) {
  }
  EXPECT_EQ(total, kSenders * kEntriesEach);
  for (int s = 0; s < kSenders; ++s) {
    for (int n = 0; n < kEntriesEach; ++n) {
      // For sender 1 and entry 7 the key is "PC1:S1-7", that is, the source, a colon, then the
      // text.
      const std::string key =
          "PC" + std::to_string(s) + ":S" + std::to_string(s) + "-" + std::to_string(n);
      EXPECT_EQ(received[key], 1) << key;
    }
  }
}

}  // namespace
}  // namespace yav
