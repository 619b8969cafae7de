// yavctl korvane --media against real mounts: tmpfs file systems mounted
// under a temporary media root stand for removable media. Needs root; every
// mount the test made is undone at the end, whatever happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/mount_table.h"
#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

// Mounts made by a test, undone (lazily if busy) when it ends.
class TestMounts {
 public:
  ~TestMounts() {
    for (auto at = points_.rbegin(); at != points_.rend(); ++at) Unmount(*at);
  }
  bool Mount(const std::string& point) {
    fs::create_directories(point);
    if (mount("yavtest", point.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
    points_.push_back(point);
    return true;
  }
  void Unmount(const std::string& point) {
    if (umount2(point.c_str(), 0) != 0) umount2(point.c_str(), MNT_DETACH);
  }

 private:
  std::vector<std::string> points_;
};

// Clock ticks of user and system time the process has used so far.
long CpuTicks(int pid) {
  const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long user = 0;
  long system = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) user = std::stol(field);
    if (index == 15) system = std::stol(field);
  }
  return user + system;
}

// Times the process has gone to sleep of its own accord so far.
long Wakeups(int pid) {
  std::istringstream status(test::ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

class KorvaneMediaTest : public testing::Test {
 protected:
  KorvaneMediaTest() {
    root = test::MakeTempDirectory("korvane-media");
    Yavctl({"init", "--id", "PC1"});
    fs::create_directories(root + "/empty-cd");
    fs::create_directory_symlink(root + "/empty-cd", root + "/node/dosdevices/d:");
  }
  ~KorvaneMediaTest() override {
    if (korvane) {
      korvane->Signal(SIGTERM);
      korvane->Wait();
    }
    mounts.reset();
    fs::remove_all(root);
  }

  test::RunResult Yavctl(std::vector<std::string> args) {
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", root + "/node", "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  void StartKorvane() {
    korvane = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{YAVCTL_PATH, "--prefix", root + "/node", "--run-path", "C:\\YAV",
                                 "korvane", "--media", "--media-root", root + "/media"},
        root + "/korvane.out");
    ASSERT_TRUE(WaitFor("korvane.out", "media under")) << Read("korvane.out");
  }
  std::string Read(const std::string& relative) { return test::ReadFile(root + "/" + relative); }
  bool WaitFor(const std::string& relative, const std::string& text) {
    return test::WaitUntil([&] { return Read(relative).find(text) != std::string::npos; }, 20);
  }
  std::string Inbox() { return Read("node/drive_c/YAV/Inbox/CD support.interface.POF"); }
  bool InboxHas(const std::string& text, std::size_t times) {
    return test::WaitUntil(
        [&] {
          const std::string inbox = Inbox();
          std::size_t count = 0;
          for (auto at = inbox.find(text); at != std::string::npos; at = inbox.find(text, at + 1))
            ++count;
          return count == times;
        },
        20);
  }
  std::string DriveD() { return fs::read_symlink(root + "/node/dosdevices/d:").string(); }

  std::string root;
  std::unique_ptr<TestMounts> mounts = std::make_unique<TestMounts>();
  std::unique_ptr<test::ChildProcess> korvane;
};

TEST_F(KorvaneMediaTest, MediumInAndOutMovesTheDriveLetterAndPostsCdInAndOut) {
  fs::create_directories(root + "/media");
  if (!mounts->Mount(root + "/elsewhere")) GTEST_SKIP() << "mounting tmpfs needs root";
  StartKorvane();
  EXPECT_EQ(Yavctl({"status", "running", "Korvane"}).out, "True\n");

  const std::string medium = root + "/media/MY DISC";
  ASSERT_TRUE(mounts->Mount(medium));
  EXPECT_TRUE(InboxHas("CD IN", 1)) << Inbox() << Read("korvane.out");
  EXPECT_EQ(DriveD(), medium);
  std::ofstream(medium + "/Autorun.inf") << "[autorun]\r\n";
  EXPECT_EQ(test::ReadFile(root + "/node/dosdevices/d:/Autorun.inf"), "[autorun]\r\n");
  mounts->Unmount(root + "/elsewhere");  // not a medium: nothing is posted

  mounts->Unmount(medium);
  EXPECT_TRUE(InboxHas("CD OUT", 1)) << Inbox() << Read("korvane.out");
  EXPECT_EQ(DriveD(), root + "/empty-cd");
  EXPECT_EQ(Inbox().find("CD IN", Inbox().find("CD IN") + 1), std::string::npos);

  // Nothing changes for ten seconds: the stand-in sleeps in poll(). The
  // mount table is the machine's, so other tests' mounts may wake it a few
  // times; a poller at even 10 per second would wake a hundred times.
  const long ticks = CpuTicks(korvane->Pid());
  const long wakeups = Wakeups(korvane->Pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  EXPECT_LE(CpuTicks(korvane->Pid()) - ticks, 2);
  EXPECT_LT(Wakeups(korvane->Pid()) - wakeups, 40);

  korvane->Signal(SIGTERM);
  EXPECT_EQ(korvane->Wait(), 0);
  korvane.reset();
  EXPECT_EQ(Yavctl({"status", "running", "Korvane"}).out, "False\n");
}

TEST_F(KorvaneMediaTest, MediumMountedBeforeStartIsInsertedAndStoppingEjectsIt) {
  const std::string medium = root + "/media/STICK";
  if (!mounts->Mount(medium)) GTEST_SKIP() << "mounting tmpfs needs root";
  StartKorvane();
  EXPECT_TRUE(InboxHas("CD IN", 1)) << Inbox() << Read("korvane.out");
  EXPECT_EQ(DriveD(), medium);
  korvane->Signal(SIGTERM);
  EXPECT_EQ(korvane->Wait(), 0);
  korvane.reset();
  EXPECT_TRUE(InboxHas("CD OUT", 1)) << Inbox();
  EXPECT_EQ(DriveD(), root + "/empty-cd");
}

TEST(MountTableLiveTest, AMountWithABlankInItsPathIsReadBackUnescaped) {
  const std::string root = test::MakeTempDirectory("mount-table");
  {
    TestMounts mounts;
    if (!mounts.Mount(root + "/with blank\\and backslash")) GTEST_SKIP() << "needs root";
    bool found = false;
    for (const Mount& mount : ReadMountTable()) {
      found = found || (mount.mountPoint == root + "/with blank\\and backslash" &&
                        mount.fileSystem == "tmpfs");
    }
    EXPECT_TRUE(found);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace yav
