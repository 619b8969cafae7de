// Nodes that share one temporary directory on the shared drive, each with
// its own inbox at the same cluster path (C:\YAV\WRITE.POF on its own disk):
// each takes its own messages, exactly once, and after a crash only the
// node that left a moved file takes it back. Journals left under the names
// of earlier builds are taken over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "databank/databank.h"
#include "files/interface_files.h"
#include "messaging/console_messaging.h"
#include "status/status_registry.h"
#include "support/fakes.h"
#include "support/temp_prefix.h"
#include "support/text_views.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

using testing::ElementsAre;
using testing::IsEmpty;

std::string Entry(const std::string& text) {
  return "--- Entry by VAZ Default on 03-07-2001 14:05:09\r\n" + text + "\r\n";
}

// One node: drive C: of its own, S: mapped to the shared directory, the
// temporary directory S:\Temp and the WRITE inbox at C:\YAV\WRITE.POF.
class SharingNode {
 public:
  SharingNode(const std::string& id, const std::string& shared) {
    fs::create_directory_symlink(shared, prefix.Root() + "/dosdevices/s:");
    prefix.Drives().Reload();
    Write("FileLoc",
          "Temporary path=S:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
          "ZIZU PO Input=C:\\YAV\\PO.POF\r\nWRITE interface=C:\\YAV\\WRITE.POF\r\n");
    Write("YAV/STATUS", "Local ID=" + id + "\r\nPulse=1000\r\n");
    Start();
  }

  // A new run of the node's programs, as after a crash.
  void Start() {
    messaging.reset();
    interfaces = std::make_unique<InterfaceFiles>(prefix.Files(), prefix.Log(), prefix.Time(),
                                                  prefix.Env(), random, data, status);
    data.InitDatabankAccess();
    interfaces->InitInterfaceFileAccess();
    messaging =
        std::make_unique<ConsoleMessaging>(data, *interfaces, status, prefix.Log(), prefix.Env());
  }

  void Send(const std::string& bytes) {
    const std::string inbox = prefix.HostC("YAV/WRITE.POF");
    Write("YAV/WRITE.POF", (fs::exists(inbox) ? prefix.ReadHost(inbox) : "") + bytes);
  }
  // One message without its line end, left in flight; "" when none is ready.
  std::string Take() {
    std::string text = messaging->Receive("WRITE", 0);
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    return text;
  }
  std::vector<std::string> Drain() {
    std::vector<std::string> texts;
    for (std::string text; !(text = Take()).empty();) {
      texts.push_back(text);
      messaging->FinishMessages();
    }
    return texts;
  }
  void Write(const std::string& path, const std::string& content) {
    prefix.WriteHost(prefix.HostC(path), content);
  }

  test::TempPrefix prefix;
  test::FakeLauncher launcher;
  test::FakeUi ui{prefix.Time()};
  test::FakeRandom random;  // the same numbers on both nodes, as seeded in the same second
  Databank data{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env()};
  StatusRegistry status{data, prefix.Log(), prefix.Files(), prefix.Time(), prefix.Env(), launcher,
                        ui};
  std::unique_ptr<InterfaceFiles> interfaces;
  std::unique_ptr<ConsoleMessaging> messaging;
};

class SharedTemporaryDirectoryTest : public testing::Test {
 protected:
  std::string TempHost(const std::string& name = "") { return shared.HostC("Temp/" + name); }
  // Names in S:\Temp that end with the given text.
  std::vector<std::string> TempFiles(const std::string& ending) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(TempHost())) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(ending)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempPrefix shared;  // its drive_c stands for the shared drive
  std::string sharedRoot = [this] {
    fs::create_directories(shared.HostC("Temp"));
    return shared.HostC("");
  }();
  SharingNode one{"PC1", sharedRoot};
  SharingNode two{"PC 2", sharedRoot};
};

TEST_F(SharedTemporaryDirectoryTest, EachNodeTakesItsOwnMessagesOnce) {
  one.Send(Entry("1a") + Entry("1b") + Entry("1c"));
  two.Send(Entry("2a") + Entry("2b"));
  // Turns as the two agents' ticks fall: one's entry in flight while the
  // other takes its inbox.
  EXPECT_EQ(one.Take(), "1a");
  EXPECT_EQ(two.Take(), "2a");
  one.Send(Entry("1d"));
  EXPECT_EQ(one.Take(), "1b");
  EXPECT_THAT(two.Drain(), ElementsAre("2b"));
  EXPECT_THAT(one.Drain(), ElementsAre("1c", "1d"));
  EXPECT_THAT(two.Drain(), IsEmpty());
  // One journal per node, named so that a person can tell whose.
  const auto logs = TempFiles(".journal");
  ASSERT_EQ(logs.size(), 2U);
  EXPECT_TRUE(logs[0].starts_with("VAZ.WRITE.POF.PC1.")) << logs[0];
  EXPECT_TRUE(logs[1].starts_with("VAZ.WRITE.POF.PC_2.")) << logs[1];
  EXPECT_THAT(TempFiles(".TMP"), IsEmpty());
}

TEST_F(SharedTemporaryDirectoryTest, CrashLeftoversGoBackToTheNodeThatLeftThemOnly) {
  one.Send(Entry("1a") + Entry("1b") + Entry("1c"));
  two.Send(Entry("2a"));
  EXPECT_EQ(one.Take(), "1a");
  one.messaging->FinishMessages();  // node one dies with 1b and 1c moved
  // And a moved file of node one's that its log does not know (its line
  // lost): only the name tells whose it is.
  const auto logs = TempFiles(".journal");
  ASSERT_EQ(logs.size(), 1U);
  const std::string stem = logs[0].substr(0, logs[0].size() - std::string(".journal").size());
  one.prefix.WriteHost(TempHost(stem + ".3.5.TMP"), Entry("1d"));

  // Node two starts first and finds node one's leftovers beside its own.
  two.Start();
  EXPECT_THAT(two.Drain(), ElementsAre("2a"));
  EXPECT_EQ(TempFiles(".TMP").size(), 2U);
  one.Start();
  EXPECT_THAT(one.Drain(), ElementsAre("1b", "1c", "1d"));
  EXPECT_THAT(TempFiles(".TMP"), IsEmpty());
}

// Earlier builds named the log after the inbox's path alone and the moved
// files like removal swap files; a node upgraded with such leftovers goes
// on where it stopped, in its own temporary directory as in a shared one.
TEST_F(SharedTemporaryDirectoryTest, JournalOfAnEarlierBuildIsTakenOver) {
  const std::string moved = "VAZ.WRITE.POF.1.7.TMP";
  const std::string done = std::to_string(Entry("1a").size());
  one.prefix.WriteHost(TempHost(moved), Entry("1a") + Entry("1b") + Entry("1c"));
  // FNV-1a of "C:\YAV\WRITE.POF", as earlier builds named the log.
  one.prefix.WriteHost(TempHost("VAZ.WRITE.POF.C8D06324.journal"),
                       "take " + moved + "\r\ndone " + done + " " + moved + "\r\n");
  one.Send(Entry("1d"));
  EXPECT_THAT(one.Drain(), ElementsAre("1b", "1c", "1d"));
  EXPECT_THAT(two.Drain(), IsEmpty());
  EXPECT_THAT(TempFiles(".TMP"), IsEmpty());
  EXPECT_FALSE(fs::exists(TempHost("VAZ.WRITE.POF.C8D06324.journal")));  // taken over
}

// A removal swap file carries no node: while another node's journal of an
// inbox of this name is there, nobody takes it, rather than the wrong node.
TEST_F(SharedTemporaryDirectoryTest, LeftoverWithoutANodeIsLeftWhenTwoCouldOwnIt) {
  two.Send(Entry("2a"));
  EXPECT_THAT(two.Drain(), ElementsAre("2a"));
  one.prefix.WriteHost(TempHost("VAZ.WRITE.POF.2.9.TMP"), Entry("whose?"));
  one.Send(Entry("1a"));
  EXPECT_THAT(one.Drain(), ElementsAre("1a"));
  two.Start();
  EXPECT_THAT(two.Drain(), IsEmpty());
  EXPECT_THAT(TempFiles(".TMP"), ElementsAre("VAZ.WRITE.POF.2.9.TMP"));
}

}  // namespace
}  // namespace yav
