// A lock-free peer on side A opens a node's inbox once, keeps it open and
// writes whole entries (one write() each) 2.5 s apart, as the cluster's
// programs may; side B takes the inbox as the agent does. The agent moves
// the inbox while the peer still writes into it from the other computer:
// every entry must arrive all the same.
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "messaging/console_messaging.h"
#include "rounds.h"
#include "support/child_process.h"
#include "support/standalone_node.h"

namespace yav::hammer {

namespace {

constexpr int kHeldEntries = 6;
constexpr const char* kPauseMicroseconds = "2500000";

}  // namespace

std::string HeldInboxRound(const Sides& sides, bool& allArrived) {
  test::StandaloneNode receiverNode(sides.prefixB);
  ConsoleMessaging receiver(receiverNode.data, receiverNode.interfaces, receiverNode.status,
                            receiverNode.log, receiverNode.environment);
  // plain_sender's hold1: the file opened once, one write() per entry.
  test::ChildProcess writer({PLAIN_SENDER_PATH, sides.shared + "/Inbox/HELD.POF", "7",
                             std::to_string(kHeldEntries), "hold1", kPauseMicroseconds},
                            sides.work + "/held.out");
  std::multiset<std::string> received;
  using Clock = std::chrono::steady_clock;
  const auto take = [&] {
    const std::string text = receiver.Receive("HELD", 0);
    if (text.empty()) return false;
    received.insert(receiver.LastSource() + ":" + text);
    return true;
  };
  // The writer's last entry, then its pause and the agent's grace time for
  // a file it cannot tell is let go.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (static_cast<int>(received.size()) < kHeldEntries && Clock::now() < deadline) {
    if (!take()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int writerStatus = writer.Wait();
  for (auto quiet = Clock::now() + std::chrono::seconds(3); Clock::now() < quiet;) {
    if (!take()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int arrived = 0;
  int duplicated = 0;
  for (int n = 0; n < kHeldEntries; ++n) {
    const auto count = received.count("PC7:S7-" + std::to_string(n));
    arrived += count > 0;
    duplicated += count > 1 ? static_cast<int>(count) - 1 : 0;
  }
  allArrived = arrived == kHeldEntries && duplicated == 0 && writerStatus == 0;
  std::ostringstream figures;
  figures << "sent=" << kHeldEntries << " arrived=" << arrived << " duplicated=" << duplicated
          << " other=" << static_cast<int>(received.size()) - arrived - duplicated;
  if (writerStatus != 0) figures << " writer_failed=" << writerStatus;
  return figures.str();
}

}  // namespace yav::hammer
