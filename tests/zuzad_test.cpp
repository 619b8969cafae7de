// The real agent, started headless on a node made by yavctl init and
// driven the way the cluster drives it: through its inboxes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class ZuzadTest : public testing::Test {
 protected:
  // Every test gets a fresh temporary prefix with a node initialised as PC1 with pulse 100, and
  // OPEN, FTP and WRITE switched on in VUROVA.cfg before any agent starts.
  ZuzadTest() {
    root = test::MakeTempDirectory("zuzad-test");
    Yavctl({"init", "--id", "PC1", "--pulse", "100"});
    for (const char* service : {"OPEN", "FTP", "WRITE"}) {
      Yavctl({"set", "C:\\YAV\\VUROVA.cfg", std::string(service) + " Enabled", "1"});
    }
  }
  ~ZuzadTest() override {
    // The agent is released before the prefix is deleted, so its process is dealt with while its
    // files still exist.
    agent.reset();
    fs::remove_all(root);
  }

  test::RunResult Yavctl(std::vector<std::string> args) {
    // Every call is aimed at this test's prefix and run path, so tests never touch each other's
    // nodes.
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", root, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  std::string ReadC(const std::string& relative) {
    // Paths are relative to drive C under the prefix and use forward slashes, e.g. "YAV/NOTES.txt"
    // reads root + "/drive_c/YAV/NOTES.txt".
    return test::ReadFile(root + "/drive_c/" + relative);
  }
  // Waits until the file holds the text; false after ten seconds.
  bool WaitFor(const std::string& relative, const std::string& text) {
    return test::WaitUntil([&] { return ReadC(relative).find(text) != std::string::npos; }, 10);
  }
  void Start() {
    // Standard output goes to zuzad.out on drive C, so WaitFor can watch for the version banner
    // that Start treats as the sign the agent is ready.
    agent = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{ZUZAD_PATH, "--headless", "--prefix", root, "--run-path",
                                 "C:\\YAV"},
        root + "/drive_c/zuzad.out");
    ASSERT_TRUE(WaitFor("zuzad.out", "YAV Service Pack v119d\n"));
  }

  std::string root;
  std::unique_ptr<test::ChildProcess> agent;
};

TEST_F(ZuzadTest, WriteRequestReplacesTheFile) {
  Start();
  // The WRITE payload is a path, a comma, then the text, so "C:\YAV\notes" becomes YAV/NOTES.txt
  // holding "Hello, world" with a CRLF ending.
  Yavctl({"post", "--source", "PC3", "WRITE", "C:\\YAV\\notes, Hello, world"});
  ASSERT_TRUE(WaitFor("YAV/NOTES.txt", "Hello, world\r\n"));
  EXPECT_TRUE(
      WaitFor("YAV/ZIZU/Data variables.txt", "WRITE's last task=C:\\YAV\\notes, Hello, world"));
}

TEST_F(ZuzadTest, OpenRequestStartsTheProgramWithItsArgumentAsOne) {
  const std::string tool = root + "/drive_c/Tools/record";
  fs::create_directories(root + "/drive_c/Tools");
  // The script writes each argument in brackets to a temporary file, then renames it, so args only
  // ever appears complete and waiting for "]\n" sees the whole list.
  std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " << root
                      << "/drive_c/Tools/args.tmp\nmv " << root << "/drive_c/Tools/args.tmp "
                      << root << "/drive_c/Tools/args\n";
  fs::permissions(tool, fs::perms::owner_all);
  Yavctl({"set", "C:\\FileLoc", "Recorder", "C:\\Tools\\record.EXE"});
  Start();
  // Quotes, a semicolon, $(...) and & must reach the program as one argument and run nothing, so
  // args holds exactly one bracketed line and no pwned file appears.
  Yavctl({"post", "OPEN", "record, it's \"quoted\"; $(touch pwned) & more"});
  ASSERT_TRUE(WaitFor("Tools/args", "]\n"));
  EXPECT_EQ(ReadC("Tools/args"), "[it's \"quoted\"; $(touch pwned) & more]\n");
  EXPECT_FALSE(fs::exists(root + "/drive_c/Tools/pwned"));
}

TEST_F(ZuzadTest, QuestionMarksAreAnsweredAndTerminationUnregistersEverything) {
  // A registered, running Korvane lets CD support stay on.
  Yavctl({"status", "register", "Korvane"});
  Yavctl({"set", "C:\\YAV\\VUROVA.cfg", "CD support Enabled", "1"});
  Start();
  for (const char* service : {"CD support", "OPEN", "FTP", "WRITE"}) {
    // A "?" asks each service to describe itself, and the answers are expected in PO Input.POF as
    // SENDTO lines addressed to PC3.
    Yavctl({"post", "--source", "PC3", service, "?"});
  }
  EXPECT_TRUE(WaitFor("YAV/ZIZU/PO Input.POF", "SENDTO [PC3] User:'YAV CD' support in"));
  EXPECT_TRUE(WaitFor("YAV/ZIZU/PO Input.POF", "SENDTO [PC3] User:File/program opening"));
  EXPECT_TRUE(WaitFor("YAV/ZIZU/PO Input.POF", "SENDTO [PC3] User:File transfer service"));
  EXPECT_TRUE(WaitFor("YAV/ZIZU/PO Input.POF", "SENDTO [PC3] User:YAV Quick ASCII writing"));
  EXPECT_EQ(Yavctl({"status", "running", "WRITE"}).out, "True\n");
  // After SIGTERM the agent must exit with status 0 and report all five applications as not
  // running.
  agent->Signal(SIGTERM);
  EXPECT_EQ(agent->Wait(), 0);
  for (const char* app : {"Service Pack", "CD support", "OPEN", "FTP", "WRITE"}) {
    EXPECT_EQ(Yavctl({"status", "running", app}).out, "False\n") << app;
  }
}

TEST_F(ZuzadTest, ExitRequestEndsTheAgent) {
  Start();
  // The word exit posted to WRITE is enough to stop the whole agent cleanly.
  Yavctl({"post", "WRITE", "exit"});
  EXPECT_EQ(agent->Wait(), 0);
  EXPECT_EQ(Yavctl({"status", "running", "Service Pack"}).out, "False\n");
}

TEST_F(ZuzadTest, ClosingWhileWaitingForKorvaneEndsAtOnceAndSaysItRunsHeadless) {
  // Korvane is installed but never registers as running: switching CD
  // support on at start-up waits (up to a minute) for it.
  const std::string korvane = root + "/drive_c/Tools/korvane";
  fs::create_directories(root + "/drive_c/Tools");
  std::ofstream(korvane) << "#!/bin/sh\ntouch " << root << "/drive_c/Tools/started\n";
  fs::permissions(korvane, fs::perms::owner_all);
  Yavctl({"set", "C:\\YAV\\STATUS", "Korvane path", "C:\\Tools\\korvane.EXE"});
  Yavctl({"set", "C:\\YAV\\VUROVA.cfg", "CD support Enabled", "1"});
  // No display and no --headless: the agent says once that it runs headless.
  std::map<std::string, std::string> saved;
  // The display variables are cleared only while the child is created, then restored, so later
  // tests in this process still see them.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = getenv(name)) saved[name] = value;
    unsetenv(name);
  }
  agent = std::make_unique<test::ChildProcess>(
      std::vector<std::string>{ZUZAD_PATH, "--prefix", root, "--run-path", "C:\\YAV"},
      root + "/drive_c/zuzad.out", root + "/drive_c/zuzad.err");
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  // The marker file shows the agent really launched Korvane from the configured path before
  // waiting on it.
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(root + "/drive_c/Tools/started"); }, 10));
  ASSERT_TRUE(WaitFor("zuzad.out", "Preparing GUI...\n"));
  // The status line says what the agent waits for.
  ASSERT_TRUE(WaitFor("zuzad.out", "Waiting for Korvane to start (CD support)...\n"));
  agent->Signal(SIGTERM);
  // Well before the wait would have given up.
  EXPECT_EQ(agent->WaitUpTo(20), 0);
  for (const char* app : {"Service Pack", "CD support", "OPEN", "FTP", "WRITE"}) {
    EXPECT_EQ(Yavctl({"status", "running", app}).out, "False\n") << app;
  }
  // Start-up never finished, so the version banner must never have been printed.
  EXPECT_EQ(ReadC("zuzad.out").find("YAV Service Pack v119d"), std::string::npos);
  const std::string errors = ReadC("zuzad.err");
  EXPECT_NE(errors.find("running headless"), std::string::npos) << errors;
  // The first and last occurrence being the same position means the notice was written exactly
  // once.
  EXPECT_EQ(errors.find("running headless"), errors.rfind("running headless"));
}

TEST_F(ZuzadTest, HelpAndVersion) {
  EXPECT_EQ(test::Run({ZUZAD_PATH, "--version"}).out, "YAV Service Pack v119d\n");
  EXPECT_NE(test::Run({ZUZAD_PATH, "--help"}).out.find("--accept-to"), std::string::npos);
  // An answer that is not accepted makes the agent exit with status 2.
  EXPECT_EQ(test::Run({ZUZAD_PATH, "--korvane-answer", "maybe"}).status, 2);
}

}  // namespace
}  // namespace yav
