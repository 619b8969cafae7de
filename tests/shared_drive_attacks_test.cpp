// The real agent of a node that shares S: with the cluster, attacked through
// its own files there by a node that can write S:: its journals and the
// databank lock in S:\Temp, its inbox, the console input and leftover moved
// files are replaced by symlinks (to files outside the node, or dangling),
// and a journal names a file outside the temporary directory. After each
// attack the files outside the node are byte for byte as they were, none
// was created, nothing of them reached the node, and the agent still answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVictim = "victim config, keep me";

// Appends bytes as another program of the cluster does: open, write, close.
void AppendPlainly(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

std::string RequestEntry(const std::string& source, const std::string& text) {
  return "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\nSET SOURCE = " + source + "\r\n" +
         text + "\r\n";
}

// Every entry below a directory: a file with its content, else its kind.
std::map<std::string, std::string> OutsideSnapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  for (const auto& item : fs::recursive_directory_iterator(directory)) {
    const auto type = item.symlink_status().type();
    entries[item.path().string()] =
        type == fs::file_type::regular ? test::ReadFile(item.path()) : "(not a file)";
  }
  return entries;
}

class SharedDriveAttackTest : public testing::Test {
 protected:
  SharedDriveAttackTest() {
    root = test::MakeTempDirectory("shared-attack");
    node = root + "/node";
    share = root + "/share";
    outside = root + "/outside";
    fs::create_directories(share);
    fs::create_directories(outside);
    for (const char* name : {"victim.conf", "journal-victim", "console-victim"}) {
      std::ofstream(outside + "/" + name) << kVictim;
    }
    // Files that hold requests: read as an inbox, they would write these.
    std::ofstream(outside + "/inbox-victim")
        << RequestEntry("PC9", "C:\\YAV\\FROMINBOX, read outside");
    std::ofstream(outside + "/leftover-victim")
        << RequestEntry("PC9", "C:\\YAV\\FROMLEFTOVER, read outside");
    const auto made = Yavctl({"init", "--id", "PC1", "--pulse", "100", "--share", share});
    EXPECT_EQ(made.status, 0) << made.err;
    Yavctl({"set", "C:\\YAV\\VUROVA.cfg", "WRITE Enabled", "1"});
    inbox = share + "/Inbox/PC1/WRITE.interface.POF";
    console = share + "/ZIZU/PO Input.POF";
    temp = share + "/Temp";
    EXPECT_TRUE(fs::is_directory(fs::path(inbox).parent_path()));
    EXPECT_TRUE(fs::is_directory(temp));
  }
  ~SharedDriveAttackTest() override {
    agent.reset();
    fs::remove_all(root);
  }

  test::RunResult Yavctl(std::vector<std::string> args) {
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  std::string C(const std::string& relative) { return node + "/drive_c/" + relative; }
  bool WaitFor(const std::string& host, const std::string& text, int seconds = 20) {
    return test::WaitUntil([&] { return test::ReadFile(host).find(text) != std::string::npos; },
                           seconds);
  }
  void Start() {
    agent = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{ZUZAD_PATH, "--headless", "--prefix", node, "--run-path",
                                 "C:\\YAV"},
        root + "/zuzad.out", root + "/zuzad.err", C("YAV"));
    ASSERT_TRUE(WaitFor(root + "/zuzad.out", "YAV Service Pack v119d\n"))
        << test::ReadFile(root + "/zuzad.err");
  }
  void Stop() {
    agent->Signal(SIGTERM);
    EXPECT_EQ(agent->WaitUpTo(20), 0);
    agent.reset();
  }
  // Whether WRITE answers "?": the answer follows every request before it.
  bool Answers(const std::string& asker) {
    AppendPlainly(inbox, RequestEntry(asker, "?"));
    return WaitFor(console, "SENDTO [" + asker + "] User:");
  }
  // This node's journal of the WRITE inbox in the shared temporary directory.
  std::string Journal() {
    for (const auto& item : fs::directory_iterator(temp)) {
      const std::string name = item.path().filename().string();
      if (name.rfind("VAZ.WRITE.interface.POF.PC1.", 0) == 0 &&
          item.path().extension() == ".journal")
        return item.path().string();
    }
    return "";
  }
  void ExpectNothingReachedOrChanged() {
    EXPECT_EQ(OutsideSnapshot(outside), outsideBefore);
    EXPECT_FALSE(fs::exists(C("YAV/FROMINBOX.txt")));
    EXPECT_FALSE(fs::exists(C("YAV/FROMLEFTOVER.txt")));
    if (!fs::is_symlink(console)) {
      EXPECT_EQ(test::ReadFile(console).find(kVictim), std::string::npos);
    }
  }

  std::string root, node, share, outside, inbox, console, temp;
  std::map<std::string, std::string> outsideBefore;
  std::unique_ptr<test::ChildProcess> agent;
};

TEST_F(SharedDriveAttackTest, TheAgentsOwnFilesOnTheSharedDriveLeadNowhereOutside) {
  outsideBefore = OutsideSnapshot(outside);
  Start();
  ASSERT_TRUE(Answers("ASK1")) << test::ReadFile(root + "/zuzad.err");
  const std::string journal = Journal();
  ASSERT_FALSE(journal.empty());

  {
    SCOPED_TRACE("a journal line that names a file outside the temporary directory");
    fs::create_directory_symlink(outside, share + "/EVIL");
    AppendPlainly(journal, "take ..\\EVIL\\victim.conf\r\ntake ../EVIL/victim.conf\r\n");
    EXPECT_TRUE(Answers("ASK2"));
    ExpectNothingReachedOrChanged();
  }
  {
    SCOPED_TRACE("the journal a symlink to a file outside");
    fs::remove(journal);
    fs::create_symlink(outside + "/journal-victim", journal);
    EXPECT_TRUE(Answers("ASK3"));
    ExpectNothingReachedOrChanged();
  }
  {
    SCOPED_TRACE("the journal and the databank lock dangling symlinks out");
    fs::remove(journal);
    fs::create_symlink(outside + "/planted-journal", journal);
    fs::remove(temp + "/databank.lock");
    fs::create_symlink(outside + "/planted-lock", temp + "/databank.lock");
    // A WRITE records its task in a databank, taking its turn at the lock.
    AppendPlainly(inbox, RequestEntry("PC3", "C:\\YAV\\note, a databank write"));
    EXPECT_TRUE(Answers("ASK4"));
    EXPECT_TRUE(fs::exists(C("YAV/NOTE.txt")));
    ExpectNothingReachedOrChanged();
  }
  {
    SCOPED_TRACE("the console input a symlink to a file outside");
    fs::remove(console);
    fs::create_symlink(outside + "/console-victim", console);
    AppendPlainly(inbox, RequestEntry("ASK5", "?"));
    AppendPlainly(inbox, RequestEntry("PC3", "C:\\YAV\\after, the answer went nowhere"));
    EXPECT_TRUE(test::WaitUntil([&] { return fs::exists(C("YAV/AFTER.txt")); }, 20));
    ExpectNothingReachedOrChanged();
    fs::remove(console);
    EXPECT_TRUE(Answers("ASK6"));
  }
  {
    SCOPED_TRACE("the inbox a symlink to a file of requests outside");
    fs::remove(inbox);
    fs::create_symlink(outside + "/inbox-victim", inbox);
    // The agent puts an empty inbox in the symlink's place.
    EXPECT_TRUE(test::WaitUntil([&] { return !fs::is_symlink(inbox); }, 20));
    EXPECT_TRUE(Answers("ASK7"));
    ExpectNothingReachedOrChanged();
  }
  Stop();
  {
    SCOPED_TRACE("a leftover moved file a symlink to a file of requests outside");
    fs::create_symlink(outside + "/leftover-victim", temp + "/VAZ.WRITE.interface.POF.1.1.TMP");
    fs::create_symlink(outside + "/leftover-victim",
                       fs::path(journal).replace_extension(".1.1.TMP").string());
    Start();
    EXPECT_TRUE(Answers("ASK8"));
    ExpectNothingReachedOrChanged();
  }
  EXPECT_FALSE(fs::exists(outside + "/planted-journal"));
  EXPECT_FALSE(fs::exists(outside + "/planted-lock"));
}

}  // namespace
}  // namespace yav
