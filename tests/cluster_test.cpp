// A whole cluster on this machine: two headless agents, the console, the
// relay and Korvane as real processes on temporary prefixes that share one
// directory. Every wait is bounded, and every process is stopped at the end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

// Owns a temporary root holding one prefix per node plus the share directory, and every child
// process it spawns, for the whole test.
class ClusterTest : public testing::Test {
 protected:
  // Nodes A and B get the ids PCA and PCB and the same share directory, so their agents meet
  // there. Then OPEN, FTP and WRITE are enabled in each node's VUROVA.cfg.
  ClusterTest() {
    root = test::MakeTempDirectory("cluster-test");
    for (const char* node : {"A", "B"}) {
      Yavctl(node, {"init", "--id", std::string("PC") + node, "--pulse", "100", "--share",
                    root + "/share"});
      for (const char* service : {"OPEN", "FTP", "WRITE"}) {
        Yavctl(node, {"set", "C:\\YAV\\VUROVA.cfg", std::string(service) + " Enabled", "1"});
      }
    }
  }
  // Each child receives SIGTERM and is waited for before the root is removed, so no process still
  // writes into files being deleted.
  ~ClusterTest() override {
    for (auto& process : processes) {
      process->Signal(SIGTERM);
      process->Wait();
    }
    fs::remove_all(root);
  }

  // Prepends the yavctl binary, the node's prefix and the run path. For example, Yavctl("A",
  // {"send", ...}) runs YAVCTL_PATH --prefix root/A --run-path C:\YAV send ....
  test::RunResult Yavctl(const std::string& node, std::vector<std::string> args) {
    args.insert(args.begin(),
                {YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  // The output path is relative to root. Keeping the process in processes makes the destructor
  // stop it.
  void Spawn(std::vector<std::string> argv, const std::string& output) {
    processes.push_back(std::make_unique<test::ChildProcess>(argv, root + "/" + output));
  }
  // Uses the same prefix arguments as Yavctl but leaves the command running as a child; used for
  // console, relay and korvane.
  void StartStandIns(const std::string& node, std::vector<std::string> command,
                     const std::string& output) {
    command.insert(command.begin(),
                   {YAVCTL_PATH, "--prefix", root + "/" + node, "--run-path", "C:\\YAV"});
    Spawn(command, output);
  }
  // Extra arguments follow the fixed ones. Waiting for the version banner in node.out means that
  // callers act only once the agent reports ready.
  void StartAgent(const std::string& node, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{ZUZAD_PATH,        "--headless", "--prefix",
                                  root + "/" + node, "--run-path", "C:\\YAV"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    Spawn(argv, node + ".out");
    ASSERT_TRUE(WaitFor(node + ".out", "YAV Service Pack v119d\n")) << Read(node + ".out");
  }
  std::string Read(const std::string& relative) { return test::ReadFile(root + "/" + relative); }
  // Re-reads the whole file on each poll until the text appears. It returns false once the bound,
  // 20 seconds by default, has passed.
  bool WaitFor(const std::string& relative, const std::string& text, int seconds = 20) {
    return test::WaitUntil([&] { return Read(relative).find(text) != std::string::npos; }, seconds);
  }
  bool WaitGone(const std::string& relative, int seconds = 20) {
    return test::WaitUntil([&] { return !fs::exists(root + "/" + relative); }, seconds);
  }

  std::string root;
  std::vector<std::unique_ptr<test::ChildProcess>> processes;
};

// B accepts uploads into C:\Incoming, whose host directory has to exist before B starts.
TEST_F(ClusterTest, QuestionWriteAndUploadBetweenTwoAgents) {
  StartStandIns("A", {"console"}, "console.out");
  StartStandIns("A", {"relay"}, "relay.out");
  StartAgent("A");
  fs::create_directories(root + "/B/drive_c/Incoming");
  StartAgent("B", {"--accept-to", "C:\\Incoming"});

  // B's OPEN service answers "?" and the reply reaches A's console addressed to PCA's user.
  Yavctl("A", {"send", "PCB", "OPEN:?"});
  EXPECT_TRUE(WaitFor("console.out",
                      "[PCB -> PCA's user] File/program opening service for YAV in YAV Service "
                      "Pack v119d"))
      << Read("console.out");

  // WRITE on B stores the text as FROMA.txt with a CRLF and records the task in its data
  // variables.
  Yavctl("A", {"send", "PCB", "WRITE:C:\\YAV\\fromA, hello from A"});
  EXPECT_TRUE(WaitFor("B/drive_c/YAV/FROMA.txt", "hello from A\r\n"));
  EXPECT_TRUE(WaitFor("B/drive_c/YAV/ZIZU/Data variables.txt",
                      "WRITE's last task=C:\\YAV\\fromA, hello from A"));

  // Every byte value 0 to 255, written twice in binary mode, gives 512 bytes. Any text translation
  // or cut at a zero byte would show in the comparison below.
  std::string payload;
  for (int i = 0; i < 256; ++i) payload += static_cast<char>(i);
  std::ofstream(root + "/A/drive_c/YAV/up.bin", std::ios::binary) << payload << payload;
  Yavctl("A", {"post", "FTP", "Upload, C:\\YAV\\up.bin, PCB"});
  EXPECT_TRUE(WaitFor("relay.out", "copied PCA:C:\\YAV\\up.bin to PCB:C:\\Incoming\\up.bin"))
      << Read("relay.out") << Read("console.out");
  EXPECT_EQ(Read("B/drive_c/Incoming/up.bin"), payload + payload);
}

// The host directory cd stands in as B's d: device. The mapped tool is a shell script that writes
// the ran file, and CDs.txt maps SETUP.EXE to it.
TEST_F(ClusterTest, CdInsertedAndEjectedThroughKorvane) {
  fs::create_directories(root + "/cd");
  fs::create_directory_symlink(root + "/cd", root + "/B/dosdevices/d:");
  fs::create_directories(root + "/B/drive_c/Tools");
  const std::string tool = root + "/B/drive_c/Tools/autorun";
  std::ofstream(tool) << "#!/bin/sh\necho started > " << root << "/B/drive_c/Tools/ran\n";
  fs::permissions(tool, fs::perms::owner_all);
  Yavctl("B", {"set", "C:\\YAV\\CDs.txt", "SETUP.EXE", "C:\\Tools\\autorun.exe"});
  Yavctl("B", {"set", "C:\\YAV\\VUROVA.cfg", "CD support Enabled", "1"});
  Yavctl("B", {"set", "C:\\YAV\\VUROVA.cfg", "CD AutoTest Enabled", "1"});
  Yavctl("B", {"set", "C:\\YAV\\VUROVA.cfg", "CD support drive selection", "d:"});
  StartStandIns("B", {"korvane", "--drive", "D:"}, "korvane.out");
  // Korvane has to be watching D: before the agent starts.
  ASSERT_TRUE(WaitFor("korvane.out", "watching D:"));
  StartStandIns("A", {"console"}, "console.out");
  StartAgent("B");

  // Creating these files stands for inserting a disc, and removing them below stands for ejecting
  // it.
  std::ofstream(root + "/cd/Autorun.inf") << "[autorun]\r\nopen=setup.exe\r\n";
  std::ofstream(root + "/cd/setup.exe") << "x";
  EXPECT_TRUE(WaitFor("console.out", "[PCB] User: CD inserted")) << Read("console.out");
  EXPECT_TRUE(WaitFor("B/drive_c/YAV/CD info.txt", "open=setup.exe"));
  EXPECT_TRUE(WaitFor("B/drive_c/Tools/ran", "started"));

  fs::remove(root + "/cd/Autorun.inf");
  fs::remove(root + "/cd/setup.exe");
  EXPECT_TRUE(WaitFor("console.out", "[PCB] User: CD ejected")) << Read("console.out");
  EXPECT_TRUE(WaitGone("B/drive_c/YAV/CD info.txt"));
}

// Registers Rodero, which is reached through the host drive Z:, then grows STATUS past 30720 bytes
// before the agent starts.
TEST_F(ClusterTest, OversizedStatusWaitsForRoderoThenStartsNormally) {
  // The agent starts Rodero by a cluster path, so the build's directory must
  // lie on a drive of the node: here the host's root, mapped on purpose.
  Yavctl("B", {"init", "--host-drive", "Z:"});
  ASSERT_EQ(Yavctl("B", {"rodero", "--register"}).status, 0);
  std::ofstream status(root + "/B/drive_c/YAV/STATUS", std::ios::app | std::ios::binary);
  status << "Old tool running=No\r\n";
  for (int i = 0; i < 1000; ++i)
    status << "Old tool note" << i << "=" << std::string(40, 'x') << "\r\n";
  status.close();
  // 1000 lines of roughly 60 bytes each give about 60000 bytes, well over 30720.
  ASSERT_GT(fs::file_size(root + "/B/drive_c/YAV/STATUS"), 30720u);
  StartAgent("B");
  const std::string out = Read("B.out");
  EXPECT_NE(out.find("YAV STATUS subsystem: The STATUS databank size"), std::string::npos) << out;
  EXPECT_LE(fs::file_size(root + "/B/drive_c/YAV/STATUS"), 51199u);
  // After the shrink, the local id and the running flags are still read back as the agent set
  // them.
  EXPECT_EQ(Yavctl("B", {"status", "local-id"}).out, "PCB\n");
  EXPECT_EQ(Yavctl("B", {"status", "running", "Rodero"}).out, "False\n");
  EXPECT_EQ(Yavctl("B", {"status", "running", "WRITE"}).out, "True\n");
}

}  // namespace
}  // namespace yav
