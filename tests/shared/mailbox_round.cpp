// Two senders on side A append to an inbox on the shared drive: ours
// (WriteEntry, through the inbox_sender helper) and a peer that behaves like
// the cluster's other programs (open, append the header and the text in
// separate writes, close; no lock). Side B takes the messages one by one as
// the agent does. Every message must arrive once, whole, from its sender.
//
// The peer's separate writes let our sender's one-write entry land between
// its header and its text, inside the inbox file itself: the two messages
// are then merged before any reader sees them. Such merges are counted
// apart (interleaved_by_senders), and the messages found in them are not
// counted as lost or torn, which are the reader's faults: a merge holds the
// lines of two messages or more, and any other text that is no message
// sent is torn.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "messaging/console_messaging.h"
#include "rounds.h"
#include "support/child_process.h"
#include "support/standalone_node.h"

namespace yav::hammer {

namespace {

constexpr const char* kInbox = "S:\\Inbox\\WRITE.POF";

// The peer's message n: a length that varies, so entries straddle writes.
std::string PeerText(int n) {
  return "P1-" + std::to_string(n) + " " + std::string(n % 97, static_cast<char>('a' + n % 26));
}

// The messages whose text lines appear in a received text that is no
// message of its own.
std::set<std::string> MessagesIn(const std::string& text, int each) {
  std::set<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (int n = 0; n < each; ++n) {
      if (line != "S0-" + std::to_string(n) && line != PeerText(n)) continue;
      found.insert((line[1] == '0' ? "PC0:" : "PC1:") + line);
    }
  }
  return found;
}

// A received text as one line, its control characters escaped.
std::string Escaped(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

bool WriteAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

int RunPeerSender(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string path = argv[2];
  const int count = std::atoi(argv[3]);
  // A message whose append the file system refused is not sent: the peer
  // prints its number, and it is not counted as lost.
  for (int n = 0; n < count; ++n) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    const bool written = fd >= 0 &&
                         WriteAll(fd, "--- Entry by VAZ Default on 01-01-2001 00:00:00.00\r\n") &&
                         WriteAll(fd, "SET SOURCE = PC1\r\n") && WriteAll(fd, PeerText(n) + "\r\n");
    if (fd >= 0) close(fd);
    if (!written) std::cout << n << std::endl;
  }
  return 0;
}

std::string MailboxRound(const Sides& sides, const std::string& self, const Sizes& sizes,
                         int& torn) {
  const int each = sizes.messagesPerSender;
  test::StandaloneNode receiverNode(sides.prefixB);
  ConsoleMessaging receiver(receiverNode.data, receiverNode.interfaces, receiverNode.status,
                            receiverNode.log, receiverNode.environment);
  std::vector<std::unique_ptr<test::ChildProcess>> senders;
  senders.push_back(std::make_unique<test::ChildProcess>(
      std::vector<std::string>{INBOX_SENDER_PATH, sides.prefixA, kInbox, "0", std::to_string(each)},
      "/dev/null"));
  senders.push_back(std::make_unique<test::ChildProcess>(
      std::vector<std::string>{self, "peer-sender", sides.shared + "/Inbox/WRITE.POF",
                               std::to_string(each)},
      sides.work + "/peer.out"));
  std::map<std::string, int> received;
  int total = 0;
  const auto take = [&] {
    const std::string text = receiver.Receive("WRITE", 0);
    if (text.empty()) return false;
    ++received[receiver.LastSource() + ":" + text];
    ++total;
    return true;
  };
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (total < 2 * each && Clock::now() < deadline) {
    if (!take()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int failedSenders = 0;
  for (auto& sender : senders) failedSenders += sender->Wait() != 0;
  // Whatever is still on its way gets a few quiet seconds to arrive.
  for (auto quiet = Clock::now() + std::chrono::seconds(3); Clock::now() < quiet;) {
    if (take()) quiet = Clock::now() + std::chrono::seconds(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::set<int> refused;
  std::ifstream peerOut(sides.work + "/peer.out");
  for (int n = 0; peerOut >> n;) refused.insert(n);
  std::set<std::string> expected;
  for (int n = 0; n < each; ++n) {
    expected.insert("PC0:S0-" + std::to_string(n));
    expected.insert("PC1:" + PeerText(n));
  }
  // The senders' merges hold the lines of two messages or more: the peer's
  // header, source line and text each come with a write of their own, and
  // our one-write entry between them leaves the peer's text in ours. A text
  // that holds fewer is a reader's fault: torn (its message, when one is in
  // it, then counts as neither lost nor merged).
  std::set<std::string> merged;
  std::set<std::string> tornFound;
  torn = 0;
  int interleaved = 0;
  for (const auto& [key, times] : received) {
    if (expected.count(key)) continue;
    const std::set<std::string> found = MessagesIn(key.substr(key.find(':') + 1), each);
    const bool wasMerge = found.size() >= 2;
    (wasMerge ? merged : tornFound).insert(found.begin(), found.end());
    (wasMerge ? interleaved : torn) += times;
    if (!wasMerge) std::cerr << "torn: [" << Escaped(key) << "] x" << times << "\n";
  }
  int lost = 0;
  int duplicated = 0;
  for (int n = 0; n < each; ++n) {
    for (const std::string& key : {"PC0:S0-" + std::to_string(n), "PC1:" + PeerText(n)}) {
      const auto found = received.find(key);
      const int times = found == received.end() ? 0 : found->second;
      const bool excused =
          (key[2] == '1' && refused.count(n)) || merged.count(key) || tornFound.count(key);
      lost += times == 0 && !excused;
      duplicated += times > 1 ? times - 1 : 0;
    }
  }
  std::ostringstream figures;
  figures << "sent=" << 2 * each << " lost=" << lost << " duplicated=" << duplicated
          << " torn=" << torn;
  if (interleaved) {
    figures << " interleaved_by_senders=" << interleaved << " (" << merged.size() << " messages)";
  }
  if (!refused.empty()) figures << " peer_appends_refused=" << refused.size();
  if (failedSenders) figures << " senders_failed=" << failedSenders;
  return figures.str();
}

}  // namespace yav::hammer
