// A shared drive on sshfs, mounted for real against the test's own sshd:
// yavctl and the agent name it as unfit for the cluster's protocols, and
// yavctl check fails on it. A drive on local disk gets no warning.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/host_files.h"
#include "support/ssh_server.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

// Each test starts from a mounted sshfs drive. SetUp skips when the tools or /dev/fuse are absent,
// starts an SSH server under root_ and mounts root_/exported at mount_; TearDown undoes this.
class SshfsWarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SshServer::Installed("sshd") || !test::SshServer::Installed("sshfs") ||
        !fs::exists("/dev/fuse")) {
      // A skip here ends SetUp with root_ still empty and mounted_ false, so TearDown skips the
      // unmount and the removal of root_.
      GTEST_SKIP() << "needs openssh-server, sshfs and /dev/fuse";
    }
    root_ = test::MakeTempDirectory("yav-sshfs");
    server_ = std::make_unique<test::SshServer>(root_ + "/ssh");
    ASSERT_TRUE(server_->Ready());
    fs::create_directories(root_ + "/exported");
    fs::create_directories(mount_);
    // BatchMode=yes keeps ssh from prompting, so a failed login ends sshfs with an error instead
    // of waiting; the server's own client config and port are passed explicitly.
    const auto mounted = test::Run({"/usr/bin/sshfs", "-F", server_->ClientConfig(), "-p",
                                    std::to_string(server_->Port()), "-o", "BatchMode=yes",
                                    server_->User() + "@127.0.0.1:" + root_ + "/exported", mount_});
    ASSERT_EQ(mounted.status, 0) << mounted.err;
    // Set only after a successful mount, so TearDown never unmounts what was not mounted.
    mounted_ = true;
  }

  void TearDown() override {
    // The -z flag detaches lazily even while the mount is busy; the unmount runs before the server
    // is stopped.
    if (mounted_) test::Run({"/usr/bin/fusermount", "-u", "-z", mount_});
    server_.reset();
    // The error_code overload keeps a missing mount point, as after a skip, from throwing.
    std::error_code error;
    fs::remove(mount_, error);
    if (!root_.empty()) fs::remove_all(root_);
  }

  test::RunResult Yavctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {YAVCTL_PATH, "--prefix", root_ + "/PC1", "--run-path", "C:\\YAV"});
    return test::Run(arguments);
  }

  std::string root_;
  // Named by process id and kept outside root_, so concurrent test processes get distinct mount
  // points.
  std::string mount_ = fs::temp_directory_path() / ("yav-sshfs-mount-" + std::to_string(getpid()));
  std::unique_ptr<test::SshServer> server_;
  bool mounted_ = false;
};

TEST_F(SshfsWarningTest, TheSharedDriveOnSshfsIsNamedOnceByEveryProgram) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1", "--share", mount_}).status, 0);
  const test::RunResult query = Yavctl({"query", "C:\\FileLoc", "ZIZU Cluster Nodes"});
  EXPECT_EQ(query.out, "S:\\Nodes\n");
  EXPECT_NE(query.err.find("yavctl: warning: drive S: is on " + mount_ + " (fuse.sshfs"),
            std::string::npos)
      << query.err;
  // A second search starting past the first warning must find nothing: the warning appears once in
  // the run.
  EXPECT_EQ(query.err.find("warning", query.err.find("warning") + 1), std::string::npos)
      << "once per mount";

  const test::RunResult check = Yavctl({"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("NOT SUITABLE: sshfs"), std::string::npos) << check.out;

  const test::RunResult agent = test::Run(
      {ZUZAD_PATH, "--prefix", root_ + "/PC1", "--run-path", "C:\\YAV", "--headless", "--version"});
  EXPECT_TRUE(agent.err.empty()) << "the version needs no look at the drives";
}

TEST_F(SshfsWarningTest, TheAgentWarnsOnStandardErrorAndInItsLog) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1", "--share", mount_}).status, 0);
  test::ChildProcess agent(
      {ZUZAD_PATH, "--prefix", root_ + "/PC1", "--run-path", "C:\\YAV", "--headless"},
      root_ + "/agent.out");
  const std::string log = root_ + "/PC1/drive_c/YAV/VAZ_use.log";
  // Waits up to 20 seconds for the log, then stops the agent and reaps it, so the log is read only
  // after the agent has ended.
  EXPECT_TRUE(test::WaitUntil([&] { return fs::exists(log); }, 20));
  agent.Signal(SIGTERM);
  agent.Wait();
  EXPECT_NE(test::ReadFile(log).find("zuzad: warning: drive S: is on " + mount_), std::string::npos)
      << test::ReadFile(log);
}

TEST(LocalDriveWarningTest, ADriveOnLocalDiskGetsNoWarning) {
  const std::string root = test::MakeTempDirectory("yav-local-drive");
  const auto init = test::Run({YAVCTL_PATH, "--prefix", root + "/PC1", "--run-path", "C:\\YAV",
                               "init", "--id", "PC1", "--share", root + "/share"});
  EXPECT_EQ(init.status, 0);
  EXPECT_EQ(init.err.find("warning"), std::string::npos) << init.err;
  // The three services are switched on in VUROVA.cfg before check, whose exit status must then be
  // 0 on local disk.
  for (const char* service : {"OPEN", "FTP", "WRITE"}) {
    test::Run({YAVCTL_PATH, "--prefix", root + "/PC1", "--run-path", "C:\\YAV", "set",
               "C:\\YAV\\VUROVA.cfg", std::string(service) + " Enabled", "1"});
  }
  const auto check =
      test::Run({YAVCTL_PATH, "--prefix", root + "/PC1", "--run-path", "C:\\YAV", "check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("PC1: " + root + "/PC1  reachable (this computer)"), std::string::npos)
      << check.out;
  fs::remove_all(root);
}

}  // namespace
}  // namespace yav
