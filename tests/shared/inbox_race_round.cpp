// A lock-free peer on side A appends to a node's inbox as fast as it can,
// opening it for each entry and creating it when missing, as the cluster's
// programs do; side B takes the inbox as the agent does, again and again.
// Each take moves the inbox's file away and leaves an empty one at its name.
// Where that name is missing for a moment, the peer's open on the other
// computer can meet the new file half made and fail: the peer's entry is
// then lost. Every entry must arrive once, and no open may fail.
#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "messaging/console_messaging.h"
#include "rounds.h"
#include "support/child_process.h"
#include "support/standalone_node.h"

namespace yav::hammer {

std::string InboxRaceRound(const Sides& sides, const Sizes& sizes, bool& clean) {
  const int count = sizes.raceEntries;
  test::StandaloneNode receiverNode(sides.prefixB);
  ConsoleMessaging receiver(receiverNode.data, receiverNode.interfaces, receiverNode.status,
                            receiverNode.log, receiverNode.environment);
  // plain_sender's plain: opened, one write(), closed, for each entry.
  test::ChildProcess writer({PLAIN_SENDER_PATH, sides.shared + "/Inbox/RACE.POF", "8",
                             std::to_string(count), "plain", "0"},
                            sides.work + "/race.out", sides.work + "/race.err");
  std::map<std::string, int> received;
  int total = 0;
  const auto take = [&] {
    const std::string text = receiver.Receive("RACE", 0);
    if (text.empty()) return false;
    ++received[receiver.LastSource() + ":" + text];
    ++total;
    return true;
  };
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(300);
  std::optional<int> exited;
  while (!(exited = writer.WaitUpTo(0)) && Clock::now() < deadline) {
    if (!take()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int writerStatus = exited ? *exited : writer.Wait();
  for (auto quiet = Clock::now() + std::chrono::seconds(3); Clock::now() < quiet;) {
    if (take()) quiet = Clock::now() + std::chrono::seconds(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const Refusals refusals = ReadRefusals(sides.work + "/race.err");
  const int refused = static_cast<int>(refusals.entries.size());
  int arrived = 0;
  int duplicated = 0;
  for (int n = 0; n < count; ++n) {
    const auto found = received.find("PC8:S8-" + std::to_string(n));
    if (found == received.end()) continue;
    ++arrived;
    duplicated += found->second - 1;
  }
  const int lost = count - refused - arrived;
  clean = lost == 0 && duplicated == 0 && refused == 0 && writerStatus == 0;
  std::ostringstream figures;
  figures << "sent=" << count << " lost=" << lost << " duplicated=" << duplicated
          << " other=" << total - arrived - duplicated << " peer_appends_refused=" << refused;
  figures << refusals.Described();
  if (writerStatus != 0) figures << " writer_failed=" << writerStatus;
  return figures.str();
}

}  // namespace yav::hammer
