// A program the agent starts does not inherit the agent's blocked closing
// signals: it can still be stopped with SIGTERM or SIGHUP.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/posix_launcher.h"
#include "support/host_files.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

TEST(LauncherSignals, StartedProgramsBlockNoSignal) {
  test::TempPrefix prefix;
  const std::string out = prefix.HostC("mask");
  sigset_t closing, before;
  sigemptyset(&closing);
  sigaddset(&closing, SIGTERM);
  sigaddset(&closing, SIGHUP);
  sigprocmask(SIG_BLOCK, &closing, &before);
  PosixLauncher launcher(prefix.Drives());
  const bool started = launcher.StartProgram(
      "sh", {"-c", "grep SigBlk /proc/self/status > " + out + ".tmp; mv " + out + ".tmp " + out},
      1);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  ASSERT_TRUE(started);
  ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(out); }, 20));
  EXPECT_EQ(test::ReadFile(out), "SigBlk:\t0000000000000000\n");
}

}  // namespace
}  // namespace yav
