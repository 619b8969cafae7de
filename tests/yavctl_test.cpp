// yavctl run as an administrator runs it: a real process on a real prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

class YavctlTest : public testing::Test {
 protected:
  // Each test gets a fresh prefix root, removed again by the destructor.
  YavctlTest() { root = test::MakeTempDirectory("yavctl-test"); }
  ~YavctlTest() override { fs::remove_all(root); }

  test::RunResult Yavctl(std::vector<std::string> args) {
    // Every call runs on the same prefix with run path C:\YAV, so later calls see what earlier
    // ones wrote.
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", root, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  std::string ReadC(const std::string& relative) {
    return test::ReadFile(root + "/drive_c/" + relative);
  }

  std::string root;
};

TEST_F(YavctlTest, InitMakesANodeAndASecondRunChangesNothing) {
  const auto first = Yavctl({"init", "--id", "PC1"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string fileLoc = ReadC("FileLoc");
  // Entries ending in "=" are checked by key only; the rest must appear with their values and line
  // end.
  for (const char* line :
       {"Temporary path=C:\\YAV\\Temp\r\n", "STATUS=C:\\YAV\\STATUS\r\n",
        "ZUZAD settings=C:\\YAV\\VUROVA.cfg\r\n", "OPEN databanks=C:\\YAV\\OPENBanks.loc\r\n",
        "CD support databank=C:\\YAV\\CDs.txt\r\n", "ZIZU PO Input=C:\\YAV\\ZIZU\\PO Input.POF\r\n",
        "CD support interface=", "OPEN interface=", "FTP interface=", "WRITE interface=",
        "TAVO_COMM=C:\\YAV\\TAVO_COMM\r\n", "ZIZU Cluster Nodes=C:\\YAV\\Nodes\r\n",
        "ZIZU Data variables="}) {
    EXPECT_NE(fileLoc.find(line), std::string::npos) << line;
  }
  // A new STATUS holds exactly the local ID and a pulse of 1000.
  EXPECT_EQ(ReadC("YAV/STATUS"), "Local ID=PC1\r\nPulse=1000\r\n");
  for (const char* directory : {"YAV/Temp", "YAV/Inbox", "YAV/TAVO_COMM", "YAV/Nodes"}) {
    EXPECT_TRUE(fs::is_directory(root + "/drive_c/" + directory)) << directory;
  }

  // Run without --id, init must leave FileLoc and STATUS byte for byte as they were, and still
  // report completion.
  const auto second = Yavctl({"init"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(ReadC("FileLoc"), fileLoc);
  EXPECT_EQ(ReadC("YAV/STATUS"), "Local ID=PC1\r\nPulse=1000\r\n");
  EXPECT_NE(second.out.find("complete"), std::string::npos) << second.out;
}

TEST_F(YavctlTest, DatabankCommandsPrintValuesOnePerLine) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1"}).status, 0);
  const std::string db = "C:\\YAV\\test.db";
  EXPECT_EQ(Yavctl({"create", db}).status, 0);
  // The value's outer spaces are trimmed and the "=" inside it is kept; the query that follows
  // finds the key in another letter case.
  EXPECT_EQ(Yavctl({"set", db, "Name", "  value with = sign "}).status, 0);
  EXPECT_EQ(Yavctl({"query", db, "NAME"}).out, "value with = sign\n");
  // The created databank starts with an INTERNAL FLAG line, which line prints with a tab between
  // key and value.
  EXPECT_EQ(Yavctl({"line", db, "1"}).out, "INTERNAL FLAG\tEXISTS!\n");
  EXPECT_EQ(Yavctl({"linecount", db}).out, "3\n");
  // findentry matches the search text inside a value, regardless of case, and prints the key that
  // holds it.
  EXPECT_EQ(Yavctl({"findentry", db, "SIGN"}).out, "Name\n");
  Yavctl({"remove", db, "Name"});
  // A key that was removed prints as an empty line, not an error.
  EXPECT_EQ(Yavctl({"query", db, "Name"}).out, "\n");
  // Bare names are taken relative to the run path.
  Yavctl({"set", "test.db", "Bare", "1"});
  // The bare name "test.db" resolved to C:\YAV\test.db, so the value is visible through the full
  // path.
  EXPECT_EQ(Yavctl({"query", db, "Bare"}).out, "1\n");
  EXPECT_EQ(Yavctl({"dump", db}).out.find("INTERNAL FLAG = EXISTS!\n"), 0u);
  Yavctl({"delete", db});
  EXPECT_FALSE(fs::exists(root + "/drive_c/YAV/test.db"));
}

TEST_F(YavctlTest, SerialCommandsKeepAList) {
  ASSERT_EQ(Yavctl({"init"}).status, 0);
  const std::string db = "C:\\YAV\\PC1.programs";
  for (const char* program : {"a.exe", "b.exe", "c.exe"})
    Yavctl({"serial", "append", db, "File", program});
  // Three appends fill File1 to File3, so the first free number is 4.
  EXPECT_EQ(Yavctl({"serial", "first", db, "File"}).out, "4\n");
  EXPECT_EQ(Yavctl({"serial", "find", db, "File", "B.EXE"}).out, "File2\n");
  EXPECT_EQ(Yavctl({"serial", "number", db, "File", "c.exe"}).out, "3\n");
  Yavctl({"serial", "remove-value", db, "File", "a.exe"});
  // Removing a.exe leaves c.exe under File1, the number a.exe held.
  EXPECT_EQ(Yavctl({"query", db, "File1"}).out, "c.exe\n");
  Yavctl({"serial", "remove-number", db, "File", "2"});
  // Removing number 2 leaves 2 as the first free number.
  EXPECT_EQ(Yavctl({"serial", "first", db, "File"}).out, "2\n");
  Yavctl({"serial", "put", db, "File", "z.exe", "5"});
  EXPECT_EQ(Yavctl({"query", db, "File5"}).out, "z.exe\n");
  Yavctl({"serial", "remove-all", db, "File"});
  // remove-all leaves the databank file empty.
  EXPECT_EQ(ReadC("YAV/PC1.programs"), "");
}

TEST_F(YavctlTest, ProblemsAreExplainedOnStandardError) {
  ASSERT_EQ(Yavctl({"init"}).status, 0);
  const auto unmapped = Yavctl({"query", "Q:\\x", "k"});
  // Runtime problems exit with 1, print nothing on standard output, and explain on standard error.
  EXPECT_EQ(unmapped.status, 1);
  EXPECT_EQ(unmapped.out, "");
  EXPECT_NE(unmapped.err.find("drive Q: is not mapped"), std::string::npos) << unmapped.err;
  const auto missing = Yavctl({"query", "C:\\YAV\\none", "k"});
  EXPECT_NE(missing.err.find("no such databank"), std::string::npos) << missing.err;
  const auto unwritable = Yavctl({"set", "C:\\no\\such\\dir\\db", "k", "v"});
  EXPECT_NE(unwritable.err.find("could not write"), std::string::npos) << unwritable.err;
}

TEST_F(YavctlTest, WrongCommandLinesExitWithTwo) {
  // Each line is a usage error: an unknown command or subcommand, missing arguments, an empty
  // serial prefix, an unknown log name, a zero pulse, or --prefix with no value.
  const std::vector<std::vector<std::string>> wrong = {{"frobnicate"},
                                                       {"query", "db"},
                                                       {"serial", "nope", "db", "p"},
                                                       {"serial", "first", "db", ""},
                                                       {"--log", "nosuchlog", "query", "a", "b"},
                                                       {"init", "--pulse", "0"},
                                                       {"query", "db", "key", "--prefix"}};
  for (const auto& args : wrong) {
    const auto result = Yavctl(args);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_FALSE(result.err.empty()) << args[0];
  }
  // --version and --help run without --prefix or a node.
  EXPECT_EQ(test::Run({YAVCTL_PATH, "--version"}).out, "YAV Service Pack v119d\n");
  EXPECT_EQ(test::Run({YAVCTL_PATH, "--help"}).status, 0);
}

TEST_F(YavctlTest, LogOptionSwitchesTheDatabankLogOn) {
  ASSERT_EQ(Yavctl({"init"}).status, 0);
  Yavctl({"--log", "databank", "query", "C:\\FileLoc", "STATUS"});
  const std::string log = ReadC("YAV/Database_IO.log");
  // The log line names the databank, a serial number, the operation, the key, and the value after
  // "==>>".
  EXPECT_NE(log.find("| Database C:\\FileLoc serial 1 Query [STATUS] ==>> [C:\\YAV\\STATUS]\r\n"),
            std::string::npos)
      << log;
  // remove is RemoveEntry, with its own line before the rewrite's.
  Yavctl({"set", "C:\\YAV\\test.db", "Name", "x"});
  Yavctl({"--log", "databank", "remove", "C:\\YAV\\test.db", "Name"});
  const std::string removal = ReadC("YAV/Database_IO.log");
  const std::size_t line =
      removal.find("| Database C:\\YAV\\test.db serial 0 RemoveEntry [Name]\r\n");
  EXPECT_NE(line, std::string::npos) << removal;
  // The RemoveEntry line must come before the " Methods: Removing. " line, so its offset is the
  // smaller.
  EXPECT_LT(line, removal.find(" Methods: Removing. "));
  // A missing databank: the engine's own line, yavctl's message and status.
  const auto missing = Yavctl({"--log", "databank", "query", "C:\\YAV\\none.db", "Key"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no such databank"), std::string::npos) << missing.err;
  // A databank that is not found leaves the serial field empty, hence two spaces after "serial".
  EXPECT_NE(
      ReadC("YAV/Database_IO.log")
          .find("| Database C:\\YAV\\none.db serial  Query [Key] ==>> DATABANK NOT FOUND!!\r\n"),
      std::string::npos);
}

}  // namespace
}  // namespace yav

namespace yav {
namespace {

class YavctlMessagesTest : public YavctlTest {
 protected:
  // Each test starts on a node initialised as PC1.
  void SetUp() override { ASSERT_EQ(Yavctl({"init", "--id", "PC1"}).status, 0); }
};

TEST_F(YavctlMessagesTest, PostedEntriesAreReceivedWithTheirSource) {
  Yavctl({"post", "--source", "PC3", "OPEN", "first"});
  Yavctl({"post", "--source", "PC3", "WRITE", "C:\\YAV\\note, a\nb"});
  // The newline in the posted text comes back as CR LF, after the source and a tab.
  EXPECT_EQ(Yavctl({"receive", "WRITE"}).out, "PC3\tC:\\YAV\\note, a\r\nb\n");
  Yavctl({"post", "OPEN", "second"});
  // Entries of one service come back oldest first: "first" was posted before "second".
  EXPECT_EQ(Yavctl({"receive", "OPEN"}).out, "PC3\tfirst\n");
  EXPECT_EQ(Yavctl({"receive", "OPEN"}).out, "0.0.0.0\tsecond\r\n\n");
  EXPECT_EQ(Yavctl({"receive", "OPEN"}).out, "");
}

TEST_F(YavctlMessagesTest, EntriesAreWrittenReadAndPopped) {
  const std::string box = "C:\\YAV\\box.POF";
  // The two characters backslash and n become a line break, so the entry reads "a", CR LF, "b".
  Yavctl({"entry", "write", box, "a\\nb"});
  Yavctl({"entry", "write", box, "c"});
  EXPECT_EQ(Yavctl({"entry", "top", box}).out, "a\r\nb\r\n");
  EXPECT_EQ(Yavctl({"entry", "pop", box}).out, "a\r\nb\r\n");
  // top reads the oldest entry without removing it; pop removes it, so "c" is next.
  EXPECT_EQ(Yavctl({"entry", "top", box}).out, "c\r\n");
}

TEST_F(YavctlMessagesTest, EntryThatCannotBeAppendedIsReportedWithExitStatusOne) {
  ASSERT_EQ(Yavctl({"set", "C:\\FileLoc", "GONE interface", "C:\\Missing\\g.POF"}).status, 0);
  ASSERT_EQ(Yavctl({"set", "C:\\FileLoc", "ZIZU PO Input", "C:\\Missing\\in.POF"}).status, 0);
  // Each command appends to a file under C:\Missing, a directory init never makes: directly,
  // through the GONE interface, or through the console input set just above.
  const std::vector<std::vector<std::string>> commands = {
      {"entry", "write", "C:\\Missing\\box.POF", "x"},
      {"post", "GONE", "x"},
      {"send", "PC3", "User:hi"},
  };
  for (const auto& command : commands) {
    const auto result = Yavctl(command);
    EXPECT_EQ(result.status, 1) << command[0];
    EXPECT_NE(result.err.find("could not append the entry"), std::string::npos) << result.err;
  }
}

TEST_F(YavctlMessagesTest, SendAndControlWriteTheConsoleInput) {
  Yavctl({"send", "PC3", "User:hi"});
  Yavctl({"control", "--source", "PC9", "FTP", "8", "x"});
  const std::string input = ReadC("YAV/ZIZU/PO Input.POF");
  // send marks the entry with this node's ID, PC1; control takes its source from --source.
  EXPECT_NE(input.find("\r\nSET SOURCE = PC1\r\nSENDTO [PC3] User:hi\r\n"), std::string::npos);
  // Control code 8 for FTP is expected to appear as this DO line.
  EXPECT_NE(input.find("\r\nSET SOURCE = PC9\r\nDO Shell: Return, FTP: Echo reply\r\n"),
            std::string::npos)
      << input;
}

TEST_F(YavctlMessagesTest, StatusCommandsReadAndWriteTheRegistry) {
  EXPECT_EQ(Yavctl({"status", "local-id"}).out, "PC1\n");
  Yavctl({"status", "local-id", "PC2"});
  EXPECT_EQ(Yavctl({"status", "local-id"}).out, "PC2\n");
  EXPECT_EQ(Yavctl({"status", "running", "Korvane"}).out, "False\n");
  Yavctl({"status", "register", "Korvane"});
  // Registering makes the program both running and installed, and gives it the yavctl path under
  // the run path.
  EXPECT_EQ(Yavctl({"status", "running", "Korvane"}).out, "True\n");
  EXPECT_EQ(Yavctl({"status", "installed", "Korvane"}).out, "True\n");
  EXPECT_EQ(Yavctl({"status", "path", "Korvane"}).out, "C:\\YAV\\yavctl.EXE\n");
  Yavctl({"status", "info", "Korvane", "ID", "stand-in"});
  EXPECT_EQ(Yavctl({"status", "info", "Korvane", "ID"}).out, "stand-in\n");
  Yavctl({"status", "unregister", "Korvane"});
  EXPECT_EQ(Yavctl({"status", "running", "Korvane"}).out, "False\n");
  EXPECT_EQ(Yavctl({"status", "pulse"}).out, "1000\n");
  // An unknown status subcommand is a usage error.
  EXPECT_EQ(Yavctl({"status", "nope"}).status, 2);
}

TEST_F(YavctlMessagesTest, TavoCommandsWriteRequestFiles) {
  // The parsed address prints as protocol, computer and path, separated by tabs.
  EXPECT_EQ(Yavctl({"tavo", "url", "yav://PC3/C:\\x"}).out, "yav\tPC3\tC:\\x\n");
  Yavctl({"tavo", "upload", "PC3", "C:\\a", "D:\\b"});
  Yavctl({"tavo", "dir", "--process", "Editor", "PC3", "C:\\"});
  const std::string first = ReadC("YAV/TAVO_COMM/1");
  // The request file starts with its header line, so the body is looked for after a CR LF.
  EXPECT_NE(first.find("\r\nToName PC3\r\nfteAction Copy\r\nFromPath C:\\a\r\nToPath D:\\b\r\n"),
            std::string::npos)
      << first;
  EXPECT_NE(ReadC("YAV/TAVO_COMM/2").find("FromFileLoc \"Editor interface\"\r\n"),
            std::string::npos);
  // tavo send with too few arguments is a usage error.
  EXPECT_EQ(Yavctl({"tavo", "send", "a", "b"}).status, 2);
}

}  // namespace
}  // namespace yav

namespace yav {
namespace {

class RecoverTest : public YavctlTest {
 protected:
  void WriteC(const std::string& relative, const std::string& content) {
    // Binary mode writes the CR LF line ends byte for byte.
    std::ofstream(root + "/drive_c/" + relative, std::ios::binary) << content;
  }
};

TEST_F(RecoverTest, ListMergeAndClearTheRecoveryFiles) {
  ASSERT_EQ(Yavctl({"init", "--id", "PC1", "--pulse", "100"}).status, 0);
  // A dead rewrite's previous STATUS content, and one of a databank this
  // node does not know.
  WriteC("YAV/Temp/DSP.YAV.STATUS.REC1",
         "Local ID=PC1\r\nLost=value\r\nnote\r\nPulse=5\r\nLost=other\r\n");
  WriteC("YAV/Temp/DSP.Gone.old.db.REC2", "Kept=1\r\n");
  // A .TMP swap file is neither listed nor cleared; only REC files are recovery files.
  WriteC("YAV/Temp/DSP.YAV.other.TMP", "a swap in use\r\n");
  const auto list = Yavctl({"recover", "list"});
  EXPECT_EQ(list.status, 0);
  // Listing is in name order, and a file whose databank is unknown has an empty second column.
  EXPECT_EQ(list.out,
            "C:\\YAV\\Temp\\DSP.Gone.old.db.REC2\t\n"
            "C:\\YAV\\Temp\\DSP.YAV.STATUS.REC1\tC:\\YAV\\STATUS\n");

  // Keys the databank holds keep their value; nothing is doubled.
  const auto merged = Yavctl({"recover", "merge"});
  EXPECT_EQ(merged.status, 1);
  // The unmatched file makes the merge exit with 1; the matched one is still merged and removed,
  // and the unmatched one stays.
  EXPECT_NE(merged.err.find("DSP.Gone.old.db.REC2"), std::string::npos) << merged.err;
  // From "Local ID=PC1, Lost=value, note, Pulse=5, Lost=other", Local ID and Pulse keep the
  // databank's values, Lost is added once with its first value, and the line without "=" is
  // dropped.
  EXPECT_EQ(ReadC("YAV/STATUS"), "Local ID=PC1\r\nPulse=100\r\nLost=value\r\n");
  EXPECT_FALSE(fs::exists(root + "/drive_c/YAV/Temp/DSP.YAV.STATUS.REC1"));
  EXPECT_TRUE(fs::exists(root + "/drive_c/YAV/Temp/DSP.Gone.old.db.REC2"));

  // One file named with the databank it belongs to.
  EXPECT_EQ(
      Yavctl({"recover", "merge", "C:\\YAV\\Temp\\DSP.Gone.old.db.REC2", "C:\\YAV\\old.db"}).status,
      0);
  // Merging into a databank that did not exist creates it with the file's lines.
  EXPECT_EQ(ReadC("YAV/old.db"), "Kept=1\r\n");
  EXPECT_EQ(Yavctl({"recover", "list"}).out, "");

  WriteC("YAV/Temp/DSP.Root.FileLoc.REC7", "x=1\r\n");
  const auto cleared = Yavctl({"recover", "clear"});
  EXPECT_EQ(cleared.status, 0);
  // clear prints each file it removes.
  EXPECT_EQ(cleared.out, "removed C:\\YAV\\Temp\\DSP.Root.FileLoc.REC7\n");
  EXPECT_FALSE(fs::exists(root + "/drive_c/YAV/Temp/DSP.Root.FileLoc.REC7"));
  EXPECT_TRUE(fs::exists(root + "/drive_c/YAV/Temp/DSP.YAV.other.TMP"));

  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"recover"},
                                                {"recover", "list", "x"},
                                                {"recover", "merge", "a"},
                                                {"recover", "purge"}}) {
    // A missing subcommand, extra or missing arguments, or an unknown subcommand each exit with 2.
    EXPECT_EQ(Yavctl(wrong).status, 2) << wrong.back();
  }
}

}  // namespace
}  // namespace yav
