/*
 * Tests how command lines are split and how PosixLauncher starts programs named by C: paths inside
 * the temporary prefix. The LauncherTest fixture writes a shell script recorder into the prefix.
 * Each started copy writes its window style and arguments to record.out in its own folder, and
 * Recorded waits for that file. Each case is thus checked on what really reached the program. One
 * case also goes through Databank and StatusRegistry to start a program by its registered path.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "databank/databank.h"
#include "platform/command_line.h"
#include "platform/posix_launcher.h"
#include "status/status_registry.h"
#include "support/fakes.h"
#include "support/host_files.h"
#include "support/temp_prefix.h"

namespace yav {
namespace {

TEST(CommandLine, ArgumentsSplitByTheClusterRules) {
  const struct {
    const char* text;
    std::vector<std::string> arguments;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"a\\\\b", {"a\\\\b"}},
      {"\\\"a", {"\"a"}},
      {"\\\\\"a b\"", {"\\a b"}},
      {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"$(rm);ls|x", {"$(rm);ls|x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.text), c.arguments) << c.text;
}

TEST(CommandLine, ProgramIsTakenPlainly) {
  // A quoted program keeps its blanks, and programQuoted is set.
  const SplitCommand quoted = SplitCommandLine("\"C:\\Program Files\\a.exe\" -x \"y z\"");
  EXPECT_EQ(quoted.program, "C:\\Program Files\\a.exe");
  EXPECT_TRUE(quoted.programQuoted);
  EXPECT_EQ(quoted.arguments, (std::vector<std::string>{"-x", "y z"}));
  // Leading blanks are skipped, and the program ends at the first blank.
  const SplitCommand plain = SplitCommandLine("  C:\\dir\\a.exe  arg");
  EXPECT_EQ(plain.program, "C:\\dir\\a.exe");
  EXPECT_EQ(plain.arguments, (std::vector<std::string>{"arg"}));
}

class LauncherTest : public testing::Test {
 protected:
  // A program that writes its arguments and window style, one per line.
  void MakeRecorder(const std::string& relative) {
    const std::string host = prefix.HostC(relative);
    prefix.WriteHost(host,
                     "#!/bin/sh\nout=\"$(dirname \"$0\")/record.out\"\n"
                     "echo \"style=$YAV_WINDOW_STYLE\" > \"$out.tmp\"\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                     "mv \"$out.tmp\" \"$out\"\n");
    // Without execute permission the script could not be started.
    std::filesystem::permissions(host, std::filesystem::perms::owner_all);
  }
  // What the recorder wrote, once it has written it.
  std::string Recorded(const std::string& directory) {
    const std::string path = prefix.HostC(directory + "/record.out");
    // ReadHost runs even when the wait runs out, and the comparison then fails on what it finds.
    test::WaitUntil([&] { return prefix.HostExists(path); }, 5);
    return prefix.ReadHost(path);
  }

  test::TempPrefix prefix;
  PosixLauncher launcher{prefix.Drives()};
};

TEST_F(LauncherTest, ArgumentReachesTheProgramAsOneArgumentWhateverItHolds) {
  MakeRecorder("Tools/record");
  // The argument holds quotes, a semicolon, $(), backticks and a pipe. It must arrive as one
  // unchanged argument, and no pwned file may appear.
  const std::string hostile = "a \"b\"; $(touch pwned) `id` | x";
  // The script is named plain record, yet the name record.EXE starts it.
  ASSERT_TRUE(launcher.StartProgram("C:\\Tools\\record.EXE", {hostile}, 1));
  EXPECT_EQ(Recorded("Tools"), "style=1\n" + hostile + "\n");
  EXPECT_FALSE(prefix.HostExists(prefix.HostC("Tools/pwned")));
}

TEST_F(LauncherTest, CommandLinesWithBlanksFindTheShortestExistingProgram) {
  MakeRecorder("Program Files/Tool Dir/record");
  // The blanks are unquoted, so the launcher looks for the shortest existing program among the
  // line's prefixes; what follows becomes the arguments.
  ASSERT_TRUE(launcher.Start("C:\\Program Files\\Tool Dir\\record.exe one \"two three\"", 6));
  EXPECT_EQ(Recorded("Program Files/Tool Dir"), "style=6\none\ntwo three\n");
}

TEST_F(LauncherTest, UnquotedProgramPathWithBlanksMayBeTheWholeLine) {
  MakeRecorder("My Tools/rec");
  const struct {
    const char* line;
    const char* recorded;
  } cases[] = {
      {"C:\\My Tools\\rec.exe", "style=1\n"},
      {"  C:\\My Tools\\rec  ", "style=1\n"},
      {"C:\\My Tools\\rec.exe a  \"b c\"", "style=1\na\nb c\n"},
  };
  for (const auto& c : cases) {
    // The old record is removed so that Recorded waits for this case's own output.
    std::filesystem::remove(prefix.HostC("My Tools/record.out"));
    ASSERT_TRUE(launcher.Start(c.line, 1)) << c.line;
    EXPECT_EQ(Recorded("My Tools"), c.recorded) << c.line;
  }
  // A program that does not exist makes Start return false.
  EXPECT_FALSE(launcher.Start("C:\\My Tools\\other.exe", 1));
}

TEST_F(LauncherTest, RunApplicationStartsARunPathUnderProgramFiles) {
  MakeRecorder("Program Files/YAV Korvane/KORVANE");
  // FileLoc names the STATUS databank, and STATUS holds Korvane's path under Program Files.
  prefix.WriteHost(prefix.HostC("FileLoc"), "Temporary path=C:\\Temp\r\nSTATUS=C:\\STATUS\r\n");
  prefix.WriteHost(prefix.HostC("STATUS"),
                   "Korvane path=C:\\Program Files\\YAV Korvane\\KORVANE.EXE\r\n");
  Databank data{prefix.Files(), prefix.Log(), prefix.Time(), prefix.Env()};
  test::FakeUi ui{prefix.Time()};
  StatusRegistry status{data, prefix.Log(), prefix.Files(), prefix.Time(), prefix.Env(), launcher,
                        ui};
  // Databank access is set up and the STATUS databank located before RunApplication looks up
  // Korvane's path.
  data.InitDatabankAccess();
  status.LocateStatusDatabank();
  status.RunApplication("Korvane", 6);
  EXPECT_EQ(Recorded("Program Files/YAV Korvane"), "style=6\n");
}

TEST_F(LauncherTest, MissingProgramsAreNotStarted) {
  EXPECT_FALSE(launcher.Start("C:\\nothing\\here.exe", 1));
  // An unmapped drive letter and an empty line both give false, like a missing file.
  EXPECT_FALSE(launcher.Start("Q:\\unmapped.exe", 1));
  EXPECT_FALSE(launcher.Start("", 1));
}

TEST_F(LauncherTest, StartedProgramsLeaveNoZombie) {
  MakeRecorder("Tools/record");
  ASSERT_TRUE(launcher.Start("C:\\Tools\\record", 1));
  Recorded("Tools");
  // The only child of ours was the intermediate one, already reaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace yav
