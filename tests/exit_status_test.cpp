// What a script sees of yavctl and zuzad: exit statuses (0 done, 1 could not
// be done, 2 wrong command line), messages on standard error, and the
// command lines both programs accept or refuse.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

// One yavctl command line and what the test expects of it: the exit status, and a piece of text
// that must appear in the stream that status selects.
struct CommandCase {
  std::vector<std::string> args;  // after --prefix ROOT --run-path C:\YAV
  int status;
  std::string says;  // on standard error, or on standard output when status is 0
};

// Gives each test its own temporary root, removed with everything in it when the test ends.
class ExitStatusTest : public testing::Test {
 protected:
  ExitStatusTest() { root = test::MakeTempDirectory("exit-status-test"); }
  ~ExitStatusTest() override { fs::remove_all(root); }

  // Prepends the binary, --prefix with this test's root and --run-path C:\YAV, so each case lists
  // only the command and its arguments.
  test::RunResult Yavctl(std::vector<std::string> args) {
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", root, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  void Check(const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
      const auto result = Yavctl(c.args);
      // A successful run is judged by its standard output and a failed one by its standard error,
      // matching what says describes.
      const std::string shown = c.status == 0 ? result.out : result.err;
      EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.args) << result.err;
      // says only has to be found somewhere in the text, so an empty says matches any output.
      EXPECT_NE(shown.find(c.says), std::string::npos)
          << testing::PrintToString(c.args) << " said: " << shown;
      // A command that fails or is refused must print nothing on standard output, so a script
      // reading it never takes an error for a result.
      if (c.status != 0) {
        EXPECT_EQ(result.out, "") << testing::PrintToString(c.args);
      }
    }
  }

  std::string root;
};

TEST_F(ExitStatusTest, YavctlSaysWhetherItWasDone) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1"}).status, 0);
  // In a node made by init, C:\FileLoc holds STATUS. An unknown key still exits 0 and prints an
  // empty line, and each failure exits 1 with its reason.
  Check({
      {{"query", "C:\\FileLoc", "STATUS"}, 0, "C:\\YAV\\STATUS\n"},
      {{"query", "C:\\FileLoc", "no such key"}, 0, "\n"},
      {{"query", "Q:\\x", "k"}, 1, "drive Q: is not mapped"},
      {{"query", "C:\\YAV\\none", "k"}, 1, "no such databank"},
      {{"set", "C:\\no\\such\\dir\\db", "k", "v"}, 1, "could not write"},
      {{"dump", "C:\\YAV\\none"}, 1, "no such databank"},
      {{"linecount", "C:\\YAV\\none"}, 1, "no such databank"},
      {{"line", "Q:\\x", "1"}, 1, "not mapped"},
      {{"findentry", "C:\\YAV\\none", "x"}, 1, "no such databank"},
      {{"delete", "C:\\YAV\\none"}, 1, "no such databank"},
      {{"serial", "first", "C:\\YAV\\none", "File"}, 1, "no such databank"},
      {{"serial", "append", "C:\\no\\dir\\db", "File", "a"}, 1, "no such databank"},
      {{"create", "Q:\\db"}, 1, "not mapped"},
      {{"entry", "top", "Q:\\box.POF"}, 1, "not on a mapped drive"},
      {{"entry", "write", "Q:\\box.POF", "x"}, 1, "could not append"},
      {{"korvane", "--drive", "D:", "--once"}, 1, "drive D: is not mapped"},
      {{"create", "C:\\YAV\\made.db"}, 0, ""},
      {{"delete", "C:\\YAV\\made.db"}, 0, ""},
  });
}

TEST_F(ExitStatusTest, WrongCommandLinesAreRefusedWithAUsageMessage) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1"}).status, 0);
  // Each malformed line exits 2 and names the offending option, value or command, wherever the
  // option stands relative to the command.
  Check({
      {{"--prefx", "/tmp", "query", "C:\\FileLoc", "STATUS"}, 2, "unknown option --prefx"},
      {{"query", "C:\\FileLoc", "STATUS", "--bogus=1"}, 2, "unknown option --bogus"},
      {{"query", "C:\\FileLoc", "STATUS", "--prefix"}, 2, "--prefix needs a value"},
      {{"query", "C:\\FileLoc", "STATUS", "--log", "--source", "x"}, 2, "--log needs a value"},
      {{"query", "--pulse", "5", "C:\\FileLoc", "STATUS"}, 2, "query takes no option --pulse"},
      {{"console", "--once=yes"}, 2, "--once takes no value"},
      {{"post", "--create=1", "OPEN", "x"}, 2, "--create takes no value"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"query", "C:\\FileLoc"}, 2, "usage: query DB KEY"},
      {{"status", "nope"}, 2, "unknown status command"},
      {{"--log", "nosuchlog", "query", "a", "b"}, 2, "unknown log"},
      {{"init", "--pulse", "0"}, 2, "--pulse"},
      {{}, 2, "usage: yavctl"},
  });
  // The same refusal is run twice, and each time its standard error must carry both the specific
  // reason and the general usage line.
  for (const char* usage : {"unknown option --prefx", "usage: yavctl"}) {
    EXPECT_NE(Yavctl({"--prefx", "x", "status", "pulse"}).err.find(usage), std::string::npos);
  }
}

TEST_F(ExitStatusTest, BothOptionFormsAreTheSame) {
  // init accepts the --name=value form too; the pulse of 250 is then read back under both forms.
  ASSERT_EQ(Yavctl({"init", "--id=PC1", "--pulse=250"}).status, 0);
  // The prefix may come before the command separated by a space, or after it joined by '='. status
  // pulse needs no --run-path.
  const auto spaced = test::Run({YAVCTL_PATH, "--prefix", root, "status", "pulse"});
  const auto joined = test::Run({YAVCTL_PATH, "status", "pulse", "--prefix=" + root});
  EXPECT_EQ(spaced.out, "250\n");
  EXPECT_EQ(joined.out, "250\n");
  EXPECT_EQ(joined.status, 0);
  // After "--" an argument that looks like an option is a positional one.
  ASSERT_EQ(Yavctl({"set", "C:\\FileLoc", "--", "--key", "v"}).status, 0);
  // query needs the same -- so that --key is read as the key, not as an option.
  EXPECT_EQ(Yavctl({"query", "C:\\FileLoc", "--", "--key"}).out, "v\n");
}

TEST_F(ExitStatusTest, APrefixWithoutANodeIsRefused) {
  // A folder that does not exist: commands that need a node must refuse it rather than create it.
  const std::string empty = root + "/nothing-here";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status", "running", "WRITE"},
        std::vector<std::string>{"post", "--create", "WRITE", "x"},
        std::vector<std::string>{"send", "PC2", "User:hi"}, std::vector<std::string>{"rodero"}}) {
    std::vector<std::string> argv = {YAVCTL_PATH, "--prefix", empty};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = test::Run(argv);
    EXPECT_EQ(result.status, 1) << args[0];
    // The message names the prefix and tells the user to run init.
    EXPECT_NE(result.err.find("no node at " + empty + ": run yavctl init"), std::string::npos)
        << result.err;
  }
  // None of the refusals may create the prefix folder.
  EXPECT_FALSE(fs::exists(empty));

  // zuzad refuses in the same way. Its standard error is exactly this one line, with its own name
  // in front.
  const auto agent = test::Run({ZUZAD_PATH, "--headless", "--prefix", empty});
  EXPECT_EQ(agent.status, 1);
  EXPECT_EQ(agent.err, "zuzad: no node at " + empty + ": run yavctl init\n");
  EXPECT_FALSE(fs::exists(empty));
}

TEST_F(ExitStatusTest, PostToAServiceTheNodeDoesNotKnowNeedsCreate) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1"}).status, 0);
  const std::string fileLoc = test::ReadFile(root + "/drive_c/FileLoc");
  // Without --create, posting to an unknown service exits 1, mentions --create, and leaves both
  // FileLoc and the disk untouched.
  const auto refused = Yavctl({"post", "NOSUCH", "hello"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("knows no service 'NOSUCH'"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--create"), std::string::npos) << refused.err;
  EXPECT_EQ(test::ReadFile(root + "/drive_c/FileLoc"), fileLoc);
  EXPECT_FALSE(fs::exists(root + "/drive_c/YAV/NOSUCH.interface.POF"));

  // --create registers the interface in FileLoc as C:\YAV\NOSUCH.interface.POF, and after that a
  // plain post succeeds.
  EXPECT_EQ(Yavctl({"post", "--create", "NOSUCH", "hello"}).status, 0);
  EXPECT_EQ(Yavctl({"query", "C:\\FileLoc", "NOSUCH interface"}).out,
            "C:\\YAV\\NOSUCH.interface.POF\n");
  EXPECT_EQ(Yavctl({"receive", "NOSUCH"}).out, "0.0.0.0\thello\r\n\n");
  EXPECT_EQ(Yavctl({"post", "NOSUCH", "again"}).status, 0);
}

// A message is taken only once it is printed: with standard output full,
// `entry pop` and `receive` exit 1 and the message stays queued.
TEST_F(ExitStatusTest, AMessageThatCannotBePrintedStaysQueued) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1"}).status, 0);
  ASSERT_EQ(Yavctl({"post", "--create", "WRITE", "message 1"}).status, 0);
  // The first line of query's output is the inbox path that entry pop takes.
  const std::string inbox = Yavctl({"query", "C:\\FileLoc", "WRITE interface"}).out;
  const std::vector<std::vector<std::string>> commands = {
      {"entry", "pop", inbox.substr(0, inbox.find('\n'))}, {"receive", "WRITE"}};
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", root, "--run-path", "C:\\YAV"});
    // Standard output is /dev/full, so every write to it fails; entry pop and receive must then
    // both exit 1.
    test::ChildProcess full(args, "/dev/full");
    EXPECT_EQ(full.Wait(), 1) << testing::PrintToString(args);
  }
  // The message survives both failed attempts: it is received exactly once, and afterwards the
  // queue is empty.
  EXPECT_EQ(Yavctl({"receive", "WRITE"}).out, "0.0.0.0\tmessage 1\r\n\n");
  EXPECT_EQ(Yavctl({"receive", "WRITE"}).out, "");
}

TEST_F(ExitStatusTest, ZuzadRefusesWrongCommandLines) {
  // Refusals exit 2 and report on standard error; --help and --version exit 0 and print on
  // standard output.
  const std::vector<CommandCase> cases = {
      {{"--bogus"}, 2, "zuzad: unknown option --bogus"},
      {{"--headless", "--bogus=1"}, 2, "unknown option --bogus"},
      {{"--prefix"}, 2, "--prefix needs a value"},
      {{"--headless=yes"}, 2, "--headless takes no value"},
      {{"stray"}, 2, "unexpected argument stray"},
      {{"--korvane-answer", "maybe"}, 2, "--korvane-answer takes yes or no"},
      {{"--help"}, 0, "--headless"},
      {{"--version"}, 0, "YAV Service Pack v119d\n"},
  };
  for (const CommandCase& c : cases) {
    std::vector<std::string> argv = {ZUZAD_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = test::Run(argv);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.says), std::string::npos)
        << c.args[0] << ": " << result.err;
    // Every status-2 refusal must also print zuzad's usage line.
    if (c.status == 2) {
      EXPECT_NE(result.err.find("usage: zuzad"), std::string::npos);
    }
  }
}

TEST_F(ExitStatusTest, ZuzadSaysWhenItHasShutDown) {
  // Init sets a pulse of 100. The agent's output goes to a file that the test polls.
  ASSERT_EQ(Yavctl({"init", "--id", "PC1", "--pulse", "100"}).status, 0);
  const std::string output = root + "/zuzad.out";
  test::ChildProcess agent({ZUZAD_PATH, "--headless", "--prefix=" + root, "--run-path=C:\\YAV"},
                           output);
  // Waits for the banner, with a limit of 10 given to WaitUntil, so the agent is known to be
  // running before it is signalled.
  ASSERT_TRUE(test::WaitUntil(
      [&] { return test::ReadFile(output).find("YAV Service Pack") != std::string::npos; }, 10));
  // After SIGTERM, zuzad must exit 0 and say whose agent it shut down, and status running must
  // then read False.
  agent.Signal(SIGTERM);
  EXPECT_EQ(agent.Wait(), 0);
  const std::string text = test::ReadFile(output);
  EXPECT_NE(text.find("zuzad: shut down the agent of " + root + "\n"), std::string::npos) << text;
  EXPECT_EQ(Yavctl({"status", "running", "Service Pack"}).out, "False\n");
}

}  // namespace
}  // namespace yav
