// File offers between two real headless agents on one machine, with the
// console and the relay as real processes: each case is checked on the
// bytes of the files that arrive and on STATUS. Then the offer an attacker
// makes a node send to itself, and the window's display going away under a
// real X server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

// Two node prefixes, A and B, under one temporary root share root/share. Each gets a pulse of 100
// and has FTP enabled. Node A's console, relay and agent start with the fixture; each test starts
// B with its own options.
class OfferFlowTest : public testing::Test {
 protected:
  OfferFlowTest() {
    root = test::MakeTempDirectory("offer-flow");
    for (const char* node : {"A", "B"}) {
      Yavctl(node, {"init", "--id", std::string("PC") + node, "--pulse", "100", "--share",
                    root + "/share"});
      Yavctl(node, {"set", "C:\\YAV\\VUROVA.cfg", "FTP Enabled", "1"});
    }
    // Console and relay are started from A's prefix; their output goes to console.out and
    // relay.out under root.
    Spawn(StandIn("A", "console"), "console.out");
    Spawn(StandIn("A", "relay"), "relay.out");
    a = Agent("A", {});
  }
  // Agents are stopped first, then the other processes with SIGTERM, and only then is root
  // removed.
  ~OfferFlowTest() override {
    for (auto* agent : {&a, &b}) Stop(*agent);
    for (auto& process : others) {
      process->Signal(SIGTERM);
      process->Wait();
    }
    fs::remove_all(root);
  }

  test::RunResult Yavctl(const std::string& node, std::vector<std::string> args) {
    args.insert(args.begin(),
                {YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  std::vector<std::string> StandIn(const std::string& node, const char* command) {
    return {YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path", "C:\\YAV", command};
  }
  void Spawn(const std::vector<std::string>& argv, const std::string& output) {
    others.push_back(std::make_unique<test::ChildProcess>(argv, root + "/" + output));
  }
  std::unique_ptr<test::ChildProcess> Agent(const std::string& node,
                                            std::vector<std::string> extra) {
    std::vector<std::string> argv{ZUZAD_PATH,        "--headless", "--prefix",
                                  root + "/" + node, "--run-path", "C:\\YAV"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const std::string out = root + "/" + node + ".out";
    // The old output is removed so that WaitFor cannot match the start line of an earlier run of
    // the same node.
    fs::remove(out);
    auto agent = std::make_unique<test::ChildProcess>(argv, out, root + "/" + node + ".err");
    // A missed start line only fails the check; the agent is returned all the same.
    EXPECT_TRUE(WaitFor(node + ".out", "YAV Service Pack v119d\n")) << Read(node + ".err");
    return agent;
  }
  // A null agent is skipped, and reset leaves null behind, so the destructor's Stop on both agents
  // is harmless after a test's own Stop.
  static void Stop(std::unique_ptr<test::ChildProcess>& agent) {
    if (!agent) return;
    agent->Signal(SIGTERM);
    EXPECT_EQ(agent->Wait(), 0);
    agent.reset();
  }
  std::string Read(const std::string& relative) { return test::ReadFile(root + "/" + relative); }
  bool WaitFor(const std::string& relative, const std::string& text, int seconds = 30) {
    return test::WaitUntil([&] { return Read(relative).find(text) != std::string::npos; }, seconds);
  }
  void Offer(const std::string& file, const std::string& bytes) {
    // The bytes go to A's C:\YAV in binary, and an FTP Upload entry naming PCB is posted on A.
    std::ofstream(root + "/A/drive_c/YAV/" + file, std::ios::binary) << bytes;
    Yavctl("A", {"post", "FTP", "Upload, C:\\YAV\\" + file + ", PCB"});
  }
  std::string Running(const std::string& node, const char* service) {
    return Yavctl(node, {"status", "running", service}).out;
  }

  std::string root;
  std::vector<std::unique_ptr<test::ChildProcess>> others;
  std::unique_ptr<test::ChildProcess> a, b;
};

TEST_F(OfferFlowTest, TwoOffersAFolderAndAnExistingFileArriveByteForByte) {
  fs::create_directories(root + "/B/drive_c/Incoming");
  b = Agent("B", {"--accept-to", "C:\\Incoming"});
  std::string binary;
  // binary holds each byte value from 0 to 255 once, so one.bin is 512 bytes.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // Two offers before the first answer, to the same node.
  Offer("one.bin", binary + binary);
  Offer("two.txt", "the second file\r\n");
  ASSERT_TRUE(WaitFor("B/drive_c/Incoming/two.txt", "the second file"))
      << Read("A.out") << Read("B.out") << Read("relay.out");
  ASSERT_TRUE(WaitFor("A.out", "C:\\YAV\\two.txt goes to PCB as C:\\Incoming\\two.txt"));
  // The size is awaited first because the file can exist before all its bytes are in.
  EXPECT_TRUE(
      test::WaitUntil([&] { return Read("B/drive_c/Incoming/one.bin").size() == 512; }, 30));
  EXPECT_EQ(Read("B/drive_c/Incoming/one.bin"), binary + binary);
  EXPECT_EQ(Read("B/drive_c/Incoming/two.txt"), "the second file\r\n");

  // The same name again: headless keeps the file there and names the new one.
  Offer("one.bin", "newer bytes");
  ASSERT_TRUE(WaitFor("B/drive_c/Incoming/one (2).bin", "newer bytes")) << Read("B.out");
  EXPECT_EQ(Read("B/drive_c/Incoming/one.bin"), binary + binary);
  EXPECT_NE(Read("B.out").find("C:\\Incoming\\one.bin exists: it is kept"), std::string::npos);
  for (const char* service : {"FTP", "Service Pack"}) {
    EXPECT_EQ(Running("A", service), "True\n");
    EXPECT_EQ(Running("B", service), "True\n");
  }
  // Stopping B must clear its FTP status.
  Stop(b);
  EXPECT_EQ(Running("B", "FTP"), "False\n");
}

TEST_F(OfferFlowTest, AMissingFolderAndADeclineReachTheSender) {
  // Each row gives B's options and the reason A must print: first a folder that does not exist,
  // then no --accept-to at all.
  struct Row {
    std::vector<std::string> options;
    const char* told;
  } rows[] = {
      {{"--accept-to", "C:\\Missing"},
       "PCB declined C:\\YAV\\lost.txt: the folder C:\\Missing does not exist"},
      {{}, "PCB declined C:\\YAV\\lost.txt: this node accepts no incoming files"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.told);
    b = Agent("B", row.options);
    Offer("lost.txt", "nobody wants me");
    EXPECT_TRUE(WaitFor("A.out", row.told)) << Read("A.out") << Read("B.out");
    // B is stopped after each row so that the next row starts a fresh agent.
    Stop(b);
  }
  // Neither the missing folder nor the declined file may have been created.
  EXPECT_FALSE(fs::exists(root + "/B/drive_c/Missing"));
  EXPECT_FALSE(fs::exists(root + "/B/drive_c/lost.txt"));
  EXPECT_EQ(Running("A", "FTP"), "True\n");
}

// Appends an entry as the cluster's other programs do: open, write, close.
void AppendPlainEntry(const std::string& inbox, const std::string& source,
                      const std::string& text) {
  // O_APPEND puts each write at the end of the file, and O_CREAT makes the inbox if it is not
  // there yet.
  const int fd = open(inbox.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << inbox;
  const std::string entry =
      "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\nSET SOURCE = " + source + "\r\n" + text +
      "\r\n";
  ASSERT_EQ(write(fd, entry.data(), entry.size()), static_cast<ssize_t>(entry.size()));
  close(fd);
}

// Every regular file below a directory with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(directory)) {
    // symlink_status keeps symbolic links out; only regular files are read.
    if (item.symlink_status().type() == fs::file_type::regular) {
      files[item.path().string()] = test::ReadFile(item.path());
    }
  }
  return files;
}

// What a request must leave alone: all but the console input, the inbox
// the requests come through and the temporary folder's journals.
std::map<std::string, std::string> Unchanging(std::map<std::string, std::string> files,
                                              const std::string& c, const std::string& inbox) {
  // The console input gets the replies and the inbox gets the requests, so both change.
  files.erase(c + "YAV/ZIZU/PO Input.POF");
  files.erase(inbox);
  std::erase_if(files, [&](const auto& file) { return file.first.rfind(c + "YAV/Temp/", 0) == 0; });
  return files;
}

TEST(OwnFilesAttackTest, AnOfferToItselfAndAForgedDestinationReplaceNoneOfTheNodesFiles) {
  const std::string root = test::MakeTempDirectory("own-files");
  const std::string node = root + "/node";
  const auto yavctl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  };
  yavctl({"init", "--id", "PC1", "--pulse", "100"});
  yavctl({"set", "C:\\YAV\\VUROVA.cfg", "FTP Enabled", "1"});
  // The CD support databank is named and created so that CDs.loc exists as one of the targets.
  yavctl({"set", "C:\\FileLoc", "CD support databank", "C:\\YAV\\CDs.loc"});
  yavctl({"create", "C:\\YAV\\CDs.loc"});
  const std::string c = node + "/drive_c/";
  fs::create_directories(c + "WORK");
  // PAYLOAD's text has the form of a STATUS line, and status-link is a second name for STATUS.
  std::ofstream(c + "WORK/PAYLOAD.txt") << "Korvane path=Z:\\tmp\\evil\r\n";
  fs::create_hard_link(c + "YAV/STATUS", c + "WORK/status-link");
  const std::string inbox = c + "YAV/Inbox/FTP.interface.POF";
  {
    test::ChildProcess agent({ZUZAD_PATH, "--headless", "--prefix", node, "--run-path", "C:\\YAV"},
                             root + "/zuzad.out", root + "/zuzad.err");
    ASSERT_TRUE(test::WaitUntil(
        [&] { return test::ReadFile(root + "/zuzad.out").find("v119d\n") != std::string::npos; },
        30));
    // The snapshot is taken after the agent has started, so its start-up writes count as the
    // baseline.
    const auto before = FilesBelow(node + "/drive_c");
    // Each target names one of the node's own files: in other case, through "..", through the hard
    // link, or as an inbox or input file.
    const char* targets[] = {
        "C:\\FileLoc",
        "c:\\fileloc",
        "C:\\YAV\\..\\FileLoc",
        "C:\\YAV\\STATUS",
        "C:\\WORK\\status-link",
        "C:\\YAV\\VUROVA.cfg",
        "C:\\YAV\\OPENBanks.loc",
        "C:\\YAV\\CDs.loc",
        "C:\\YAV\\CDs.txt",
        "C:\\YAV\\Inbox\\WRITE.interface.POF",
        "C:\\YAV\\TAVO_COMM\\1",
        "C:\\YAV\\ZIZU\\PO Input.POF",
    };
    int asked = 0;
    for (const char* target : targets) {
      SCOPED_TRACE(target);
      // Each round, PC9 offers PAYLOAD to PC1 and PC1 asks for the target as its destination. A
      // third entry from a fresh asker then gets a SENDTO reply, which the test awaits before
      // comparing.
      AppendPlainEntry(inbox, "PC9", "Upload, C:\\WORK\\PAYLOAD.txt, PC1");
      AppendPlainEntry(inbox, "PC1", std::string("Download destination, ") + target);
      const std::string asker = "ASK" + std::to_string(++asked);
      AppendPlainEntry(inbox, asker, "?");
      ASSERT_TRUE(test::WaitUntil(
          [&] {
            return test::ReadFile(c + "YAV/ZIZU/PO Input.POF").find("SENDTO [" + asker + "]") !=
                   std::string::npos;
          },
          30));
      // Every file except those left out by Unchanging must match the snapshot byte for byte, and
      // the error output must name the refused destination.
      EXPECT_EQ(Unchanging(FilesBelow(node + "/drive_c"), c, inbox), Unchanging(before, c, inbox));
      EXPECT_NE(test::ReadFile(root + "/zuzad.err").find(std::string("destination ") + target),
                std::string::npos);
    }
    // An ordinary destination still works: the agent serves on.
    AppendPlainEntry(inbox, "PC9", "Upload, C:\\WORK\\PAYLOAD.txt, PC1");
    AppendPlainEntry(inbox, "PC1", "Download destination, C:\\WORK\\copy.txt");
    // copy.txt must hold PAYLOAD's bytes exactly.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return test::ReadFile(c + "WORK/copy.txt") == "Korvane path=Z:\\tmp\\evil\r\n"; },
        30));
    agent.Signal(SIGTERM);
    EXPECT_EQ(agent.Wait(), 0);
  }
  fs::remove_all(root);
}

// A free display number: no X socket and no lock file for it.
int FreeDisplay() {
  // Display numbers 90 to 199 are tried. -1 means none was free, which the ASSERT_GE below
  // catches.
  for (int display = 90; display < 200; ++display) {
    const std::string n = std::to_string(display);
    if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) return display;
  }
  return -1;
}

// Sets an environment variable of this process for as long as it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is saved first so the destructor can restore it, and a null value unsets the
    // variable. Copies are deleted so that the restore runs only once.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DisplayTest, TheXServerKilledMidRunLeavesNothingRegistered) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const std::string root = test::MakeTempDirectory("display-lost");
  const std::string node = root + "/node";
  const auto yavctl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  };
  yavctl({"init", "--id", "PC1", "--pulse", "100"});
  yavctl({"set", "C:\\YAV\\VUROVA.cfg", "FTP Enabled", "1"});
  const int number = FreeDisplay();
  ASSERT_GE(number, 0);
  const std::string display = ":" + std::to_string(number);
  auto server = std::make_unique<test::ChildProcess>(
      std::vector<std::string>{"/usr/bin/Xvfb", display, "-nolisten", "tcp", "-screen", "0",
                               "800x600x24"},
      root + "/xvfb.out", root + "/xvfb.err");
  // The server's socket appearing is taken as the sign that the display can be used.
  ASSERT_TRUE(
      test::WaitUntil([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 20))
      << test::ReadFile(root + "/xvfb.err");
  // DISPLAY points to the new server, WAYLAND_DISPLAY is unset and Qt is told to use xcb. The
  // agent, started without --headless, therefore opens its window through this server.
  const ScopedVariable x("DISPLAY", display.c_str());
  const ScopedVariable noWayland("WAYLAND_DISPLAY", nullptr);
  const ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
  test::ChildProcess agent({ZUZAD_PATH, "--prefix", node, "--run-path", "C:\\YAV"},
                           root + "/zuzad.out", root + "/zuzad.err");
  const bool registered = test::WaitUntil(
      [&] {
        // WRITE showing as running is the sign that the agent has registered before the server is
        // killed.
        return yavctl({"status", "running", "WRITE"}).out == "True\n";
      },
      30);
  EXPECT_TRUE(registered) << test::ReadFile(root + "/zuzad.err");
  server->Signal(SIGKILL);  // the X server goes away
  server->Wait();
  server.reset();
  // An empty result means the agent was still running after the wait. -1 is reported as the agent
  // having been ended by a signal.
  const auto status = agent.WaitUpTo(30);
  ASSERT_TRUE(status.has_value()) << "the agent outlived its display";
  EXPECT_NE(*status, -1) << "ended by a signal: " << test::ReadFile(root + "/zuzad.err");
  // Every application the agent registered must read False once the display is gone.
  for (const char* app : {"CD support", "OPEN", "FTP", "WRITE", "Service Pack"}) {
    EXPECT_EQ(yavctl({"status", "running", app}).out, "False\n") << app;
  }
  EXPECT_NE(test::ReadFile(root + "/zuzad.err").find("display went away"), std::string::npos);

  // A display nobody serves at start: headless, said once, no signal.
  test::ChildProcess again({ZUZAD_PATH, "--prefix", node, "--run-path", "C:\\YAV"},
                           root + "/again.out", root + "/again.err");
  EXPECT_TRUE(test::WaitUntil(
      [&] { return test::ReadFile(root + "/again.out").find("v119d\n") != std::string::npos; }, 30))
      << test::ReadFile(root + "/again.err");
  EXPECT_NE(test::ReadFile(root + "/again.err").find("cannot open the X display " + display),
            std::string::npos)
      << test::ReadFile(root + "/again.err");
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(), 0);
  fs::remove_all(root);
  // A server killed leaves its socket and lock behind.
  fs::remove("/tmp/.X11-unix/X" + std::to_string(number));
  fs::remove("/tmp/.X" + std::to_string(number) + "-lock");
}

}  // namespace
}  // namespace yav
