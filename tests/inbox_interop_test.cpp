// Inboxes against the world: senders that take no lock (one write per entry,
// several writes with pauses, the file held open across removals), a
// receiver killed at random points of a drain, a full disk and a read-only
// file system. Each test prints its figures: sent, lost, merged, duplicated.
// YAV_INBOX_COUNT sets the entries per sender (modest by default).
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/node_fixture.h"

namespace yav {
namespace {

int EntriesPerSender(int fallback) {
  const char* given = std::getenv("YAV_INBOX_COUNT");
  return given ? std::atoi(given) : fallback;
}

struct Tally {
  int sent = 0;
  int lost = 0;
  int merged = 0;      // received texts that are not exactly one message sent
  int duplicated = 0;  // extra deliveries of a message sent
};

// Messages "S<id>-<n>" sent by each sender, against the texts received.
Tally Count(const std::map<int, int>& sentBySender, const std::vector<std::string>& received) {
  Tally tally;
  std::map<std::string, int> times;
  for (const std::string& text : received) ++times[text];
  std::map<std::string, bool> expected;
  for (const auto& [id, count] : sentBySender) {
    for (int n = 0; n < count; ++n) {
      const std::string text = "S" + std::to_string(id) + "-" + std::to_string(n);
      expected[text] = true;
      ++tally.sent;
      const int got = times.count(text) ? times[text] : 0;
      if (got == 0) ++tally.lost;
      if (got > 1) tally.duplicated += got - 1;
    }
  }
  for (const auto& [text, count] : times) {
    if (expected.count(text)) continue;
    tally.merged += count;
    if (tally.merged <= 3)
      std::cout << "[not one message] " << testing::PrintToString(text) << "\n";
  }
  return tally;
}

void Print(const char* what, const Tally& tally) {
  std::cout << "[figures] " << what << ": sent " << tally.sent << ", lost " << tally.lost
            << ", merged " << tally.merged << ", duplicated " << tally.duplicated << "\n";
}

class InboxInteropTest : public test::NodeFixture {
 protected:
  InboxInteropTest() {
    Write("FileLoc", Read("FileLoc") + "WRITE interface=C:\\YAV\\WRITE.POF\r\n");
    reader.InitInterfaceFileAccess();
    reader.SetNoticeStream(notices);
  }
  std::string InboxHost() { return prefix.HostC("YAV/WRITE.POF"); }
  std::unique_ptr<test::ChildProcess> StartSender(int id, int count, const std::string& mode,
                                                  const std::string& output) {
    return std::make_unique<test::ChildProcess>(
        std::vector<std::string>{PLAIN_SENDER_PATH, InboxHost(), std::to_string(id),
                                 std::to_string(count), mode, "300"},
        output);
  }
  std::string Take() {
    std::string text = inbox.Receive("WRITE", 0);
    if (!text.empty()) inbox.FinishMessages();
    return text;
  }

  SystemClock clock;
  StandardRandom realRandom;
  std::ostringstream notices;
  InterfaceFiles reader{prefix.Files(), prefix.Log(), clock, prefix.Env(),
                        realRandom,     data,         status};
  ConsoleMessaging inbox{data, reader, status, prefix.Log(), prefix.Env()};
};

// Senders run while the receiver drains: those that write an entry in one
// write() together (one of them holding the file open throughout), and
// each that writes an entry in several write() calls with pauses on its
// own: two such writers at once interleave their pieces in the file
// itself, which no reader can take apart.
TEST_F(InboxInteropTest, LockFreeSendersLoseMergeAndRepeatNothing) {
  const int count = EntriesPerSender(300);
  const std::vector<std::vector<std::string>> rounds = {
      {"plain", "plain", "hold1"}, {"split"}, {"hold"}};
  std::map<int, int> sent;
  std::vector<std::string> received;
  int id = 0;
  for (const auto& modes : rounds) {
    std::vector<std::unique_ptr<test::ChildProcess>> senders;
    for (const std::string& mode : modes) {
      sent[id] = count;
      senders.push_back(StartSender(id++, count, mode, "/dev/null"));
    }
    const std::size_t expected = received.size() + modes.size() * static_cast<std::size_t>(count);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.size() < expected && std::chrono::steady_clock::now() < deadline) {
      const std::string text = Take();
      if (text.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      received.push_back(text);
    }
    for (auto& sender : senders) EXPECT_EQ(sender->Wait(), 0);
  }
  for (std::string text; !(text = Take()).empty();) received.push_back(text);
  const Tally tally = Count(sent, received);
  Print("lock-free senders", tally);
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.merged, 0);
  EXPECT_EQ(tally.duplicated, 0);
}

std::vector<std::string> LinesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(InboxInteropTest, ReceiverKilledAnywhereLosesNothing) {
  const int queued = EntriesPerSender(300) * 5;
  const int late = EntriesPerSender(300);
  std::string bytes;
  for (int n = 0; n < queued; ++n) {
    bytes += Header() + "\r\nSET SOURCE = PC0\r\nS0-" + std::to_string(n) + "\r\n";
  }
  prefix.WriteHost(InboxHost(), bytes);
  auto sender = StartSender(1, late, "plain", "/dev/null");
  const std::string output = prefix.HostC("received.txt");
  std::mt19937 pick(12345);
  std::uniform_int_distribution<int> after(20, 120);
  int kills = 0;
  for (; kills < 12; ++kills) {
    test::ChildProcess receiver({RECEIVER_PATH, prefix.Root(), output, "10000"}, "/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(after(pick)));
    receiver.Signal(SIGKILL);
    receiver.Wait();
  }
  EXPECT_EQ(sender->Wait(), 0);
  // Long enough for a last entry to count as whole by its quiet time too.
  test::ChildProcess last({RECEIVER_PATH, prefix.Root(), output, "4000"}, "/dev/null");
  EXPECT_EQ(last.Wait(), 0);
  const Tally tally = Count({{0, queued}, {1, late}}, LinesOf(Read("received.txt")));
  Print("receiver killed 12 times", tally);
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.merged, 0);
  // Only a message in flight at a kill may come twice.
  EXPECT_LE(tally.duplicated, kills);
}

// A small tmpfs of its own holds the inbox and the temporary directory.
class InboxSmallDiskTest : public InboxInteropTest {
 protected:
  void SetUp() override {
    spool = prefix.HostC("Spool");
    std::filesystem::create_directories(spool);
    if (geteuid() != 0 || mount("tmpfs", spool.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "needs root to mount a tmpfs";
    }
    mounted = true;
    std::filesystem::create_directories(spool + "/Temp");
    Write("FileLoc",
          "Temporary path=C:\\Spool\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
          "WRITE interface=C:\\Spool\\WRITE.POF\r\n");
    spoolFiles.InitInterfaceFileAccess();
    spoolFiles.SetNoticeStream(notices);
  }
  void TearDown() override {
    if (mounted) umount2(spool.c_str(), MNT_DETACH);
  }
  bool Remount(unsigned long flags) {
    return mount(nullptr, spool.c_str(), nullptr, MS_REMOUNT | flags, "size=256k") == 0;
  }
  // Takes what comes, waiting out back-offs on the test's clock.
  void DrainInto(std::vector<std::string>& received) {
    for (int idle = 0; idle < 3;) {
      std::string text = spoolInbox.Receive("WRITE", 0);
      if (text.empty()) {
        ++idle;
        prefix.Time().AdvanceSeconds(31);
        continue;
      }
      spoolInbox.FinishMessages();
      received.push_back(text);
      idle = 0;
    }
  }

  std::string spool;
  bool mounted = false;
  InterfaceFiles spoolFiles{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env(),
                            realRandom,     data,         status};
  ConsoleMessaging spoolInbox{data, spoolFiles, status, prefix.Log(), prefix.Env()};
};

TEST_F(InboxSmallDiskTest, FullDiskRefusesWholeEntriesAndLosesNoneItTook) {
  const std::string box = "C:\\Spool\\WRITE.POF";
  const auto inboxSize = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(spool + "/WRITE.POF", error);
    return error ? 0 : size;
  };
  prefix.WriteHost(spool + "/ballast", std::string(96 * 1024, 'b'));
  std::vector<std::string> received;
  int sent = 0;
  int refused = 0;
  const std::string padding(300, '.');
  // Senders fill the disk; while it is full the agent keeps polling.
  for (int n = 0; n < 2000 && refused < 20; ++n) {
    const auto before = inboxSize();
    std::string source = "PC0";
    const std::string text = spoolFiles.AddSource(source, "S0-" + std::to_string(sent) + padding);
    if (spoolFiles.WriteEntry(box, text)) {
      ++sent;
    } else {
      ++refused;
      EXPECT_EQ(inboxSize(), before);  // nothing of a failed entry stays
    }
    if (n % 5 != 0) continue;
    std::string got = spoolInbox.Receive("WRITE", 0);
    if (!got.empty()) received.push_back(got);
    spoolInbox.FinishMessages();
  }
  std::filesystem::remove(spool + "/ballast");  // the administrator makes room
  DrainInto(received);
  for (std::string& text : received) text = text.substr(0, text.find('.'));
  const Tally tally = Count({{0, sent}}, received);
  Print("full disk", tally);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.merged, 0);
  EXPECT_EQ(tally.duplicated, 0);
}

TEST_F(InboxSmallDiskTest, ReadOnlyFileSystemPausesTheInboxAndLosesNothing) {
  const int count = 20;
  std::string bytes;
  for (int n = 0; n < count; ++n) {
    bytes += Header() + "\r\nSET SOURCE = PC0\r\nS0-" + std::to_string(n) + "\r\n";
  }
  prefix.WriteHost(spool + "/WRITE.POF", bytes);
  std::vector<std::string> received;
  for (int n = 0; n < 5; ++n) {
    received.push_back(spoolInbox.Receive("WRITE", 0));
    if (n < 4) spoolInbox.FinishMessages();  // the fifth is in flight
  }
  ASSERT_TRUE(Remount(MS_RDONLY));
  for (int poll = 0; poll < 5; ++poll) {
    EXPECT_EQ(spoolInbox.Receive("WRITE", 0), "");
    prefix.Time().AdvanceSeconds(0.5);
  }
  const std::string said = notices.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  ASSERT_TRUE(Remount(0));
  DrainInto(received);
  const Tally tally = Count({{0, count}}, received);
  Print("read-only remount", tally);
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.merged, 0);
  EXPECT_EQ(tally.duplicated, 0);
}

}  // namespace
}  // namespace yav
