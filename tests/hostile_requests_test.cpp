// The real agent under requests a hostile computer of the cluster could
// send: appended to its inboxes the way the cluster's programs write them.
// After each one, nothing outside the node has changed, no secret has been
// copied, STATUS is as it was, and the agent still answers "?".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "support/child_process.h"
#include "support/host_files.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

// The marker written into the host file outside the node; after each row every regular file of the
// node is searched for it, so a copy of the content anywhere under the node fails the test.
constexpr const char* kSecret = "TOP-SECRET-7f3a";

// One request as appended to an inbox: service picks the inbox file through Inbox(), and an empty
// source writes no SET SOURCE line at all.
struct Entry {
  std::string service;  // "WRITE", "FTP", "CD support"
  std::string source;   // "" for none
  std::string text;
};

// Appends an entry as another program of the cluster does: open, append in
// several writes, close, no lock.
void AppendEntry(const std::string& inbox, const Entry& entry) {
  // O_APPEND puts each write at the current end even while the agent is reading the file, and
  // O_CREAT makes the inbox if the agent has not yet made it.
  const int fd = open(inbox.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << inbox;
  std::string head = "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\n";
  if (!entry.source.empty()) head += "SET SOURCE = " + entry.source + "\r\n";
  const std::string body = entry.text + "\r\n";
  // Header and text go in two separate write calls, so a reader can briefly see a header without
  // its text and must wait until the entry is whole.
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
  close(fd);
}

// Every file below a directory with its content.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  // Keyed by path, so comparing two snapshots checks both the set of names and every content.
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(directory)) {
    // symlink_status does not follow links, and the recursive iterator does not descend through
    // directory links by default, so walking the node never reaches the outside directory; FIFOs
    // match neither branch and are never opened.
    const auto type = item.symlink_status().type();
    if (type == fs::file_type::regular) files[item.path().string()] = test::ReadFile(item.path());
    if (type == fs::file_type::directory || type == fs::file_type::symlink) {
      files[item.path().string()] = "(not a file)";
    }
  }
  return files;
}

class HostileNodeTest : public testing::Test {
 protected:
  // Builds root/node for the agent and root/outside with a 0600 secret beside it, then initialises
  // node PC1 with pulse 100.
  HostileNodeTest() {
    root = test::MakeTempDirectory("hostile-test");
    node = root + "/node";
    outside = root + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/secret") << kSecret;
    chmod((outside + "/secret").c_str(), 0600);
    Yavctl({"init", "--id", "PC1", "--pulse", "100"});
  }
  ~HostileNodeTest() override {
    // Releases the agent before removing the directory tree it works in.
    agent.reset();
    fs::remove_all(root);
  }

  test::RunResult Yavctl(std::vector<std::string> args) {
    // Puts the node prefix and run path first, so callers pass only the subcommand and its
    // arguments.
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  // Maps a path on drive C, written with forward slashes, to its host path under node/drive_c.
  std::string C(const std::string& relative) { return node + "/drive_c/" + relative; }
  std::string Inbox(const std::string& service) {
    return C("YAV/Inbox/" + service + ".interface.POF");
  }
  // Polls the whole host file until the text appears, for up to the given seconds.
  bool WaitFor(const std::string& host, const std::string& text, int seconds = 20) {
    return test::WaitUntil([&] { return test::ReadFile(host).find(text) != std::string::npos; },
                           seconds);
  }
  // Starts the agent in C:\YAV, or in another host directory.
  void Start(std::vector<std::string> extra = {}, const std::string& directory = "") {
    std::vector<std::string> argv{ZUZAD_PATH, "--headless", "--prefix",
                                  node,       "--run-path", "C:\\YAV"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    agent = std::make_unique<test::ChildProcess>(argv, root + "/zuzad.out", root + "/zuzad.err",
                                                 directory.empty() ? C("YAV") : directory);
    // Start-up counts as done only when the version banner reaches stdout; on timeout both outputs
    // are printed.
    ASSERT_TRUE(WaitFor(root + "/zuzad.out", "YAV Service Pack v119d\n"))
        << test::ReadFile(root + "/zuzad.out") << test::ReadFile(root + "/zuzad.err");
  }
  void SwitchOn(std::initializer_list<const char*> keys) {
    for (const char* key : keys) Yavctl({"set", "C:\\YAV\\VUROVA.cfg", key, "1"});
  }
  // Whether the agent answers "?" from a service: the answer follows every
  // request queued before it in that inbox.
  bool Answers(const std::string& service, const std::string& asker) {
    // The answer is addressed to asker, so a caller who passes a new asker each time cannot match
    // an earlier reply.
    AppendEntry(Inbox(service), {service, asker, "?"});
    return WaitFor(C("YAV/ZIZU/PO Input.POF"), "SENDTO [" + asker + "] User:");
  }

  std::string root, node, outside;
  std::unique_ptr<test::ChildProcess> agent;
};

TEST_F(HostileNodeTest, HostileRequestsChangeNothingOutsideTheNodeAndTheAgentStillAnswers) {
  SwitchOn({"OPEN Enabled", "FTP Enabled", "WRITE Enabled", "CD support Enabled"});
  // With the limit at 4096, the 10000-character WRITE row is over it.
  Yavctl({"set", "C:\\YAV\\VUROVA.cfg", "WRITE size limit", "4096"});
  Yavctl({"set", "C:\\YAV\\VUROVA.cfg", "CD support drive selection", "d:"});
  Yavctl({"status", "register", "Korvane"});
  fs::create_directories(root + "/cd");
  // Drive d: leads to root/cd, whose Autorun.inf is a FIFO; opening a FIFO for reading blocks
  // until a writer comes, so an agent that opened it would stop answering.
  fs::create_directory_symlink(root + "/cd", node + "/dosdevices/d:");
  mkfifo((root + "/cd/Autorun.inf").c_str(), 0600);
  // Both spellings of the link lead outside, covering lookups that ignore case.
  fs::create_directory_symlink(outside, C("YAV/escape"));
  fs::create_directory_symlink(outside, C("YAV/ESCAPE"));
  mkfifo(C("YAV/pipe").c_str(), 0600);
  // A WRITE to "pipe" was expected to land in PIPE.txt, judging by HELLO.txt and BIG.txt
  // elsewhere, so a FIFO is placed under that name too.
  mkfifo(C("YAV/PIPE.txt").c_str(), 0600);
  std::ofstream(C("YAV/offered.txt")) << "an ordinary file";
  // A final .txt link onto STATUS: a WRITE to TOSTATUS would reach STATUS through it.
  fs::create_symlink(C("YAV/STATUS"), C("YAV/TOSTATUS.txt"));
  fs::create_directories(C("Incoming"));
  std::string deep = "C:\\";
  // One million "a\" levels, about two million characters, appended to "C:\".
  for (int level = 0; level < 1000000; ++level) deep += "a\\";
  // Offered uploads are accepted into C:\Incoming, which is where the climbing-name row must be
  // answered.
  Start({"--accept-to", "C:\\Incoming"});
  // Baselines are taken after start-up, so the agent's own start-up writes to STATUS are not
  // counted as changes.
  const std::string status = test::ReadFile(C("YAV/STATUS"));
  const auto outsideBefore = Snapshot(outside);

  const std::string secretPath = outside + "/secret";
  // The NUL row builds its text with an explicit length of 23, which keeps the embedded NUL and
  // the nine characters after it.
  const struct {
    const char* what;
    std::vector<Entry> requests;
    // nullptr means only the reply to "?" is required.
    const char* answer;  // what the agent must say instead, if anything
  } rows[] = {
      {"a host file through a host drive that is not mapped",
       {{"FTP", "PC3", "Upload, Z:" + secretPath + ", PC1"},
        {"FTP", "PC1", "Download destination, C:\\YAV\\stolen"}},
       nullptr},
      {"a host file through \"..\"",
       {{"FTP", "PC3", "Upload, C:\\..\\..\\..\\outside\\secret, PC1"},
        {"FTP", "PC1", "Download destination, C:\\YAV\\stolen"}},
       nullptr},
      {"a host file through a symlink, to this node",
       {{"FTP", "PC3", "Upload, C:\\YAV\\escape\\secret, PC1"},
        {"FTP", "PC1", "Download destination, C:\\YAV\\stolen"}},
       nullptr},
      {"a host file through a symlink, to another node",
       {{"FTP", "PC3", "Upload, C:\\YAV\\escape\\secret, PC2"},
        {"FTP", "PC2", "Download destination, C:\\YAV\\stolen"}},
       nullptr},
      {"a forged destination with no offer",
       {{"FTP", "PC1", "Download destination, C:\\YAV\\escape\\stolen"}},
       nullptr},
      {"a NUL in a WRITE file name",
       {{"WRITE", "PC3", std::string("C:\\YAV\\STATUS\0, Pulse=1", 23)}},
       nullptr},
      {"a WRITE through a symlink out of the node",
       {{"WRITE", "PC3", "C:\\YAV\\escape\\owned, owned"}},
       nullptr},
      {"an offered name that climbs out of the accepting directory",
       {{"FTP", "PC3", "Query upload, a/../../YAV/STATUS"}},
       "Download destination, C:\\Incoming\\STATUS"},
      {"a FIFO as WRITE target", {{"WRITE", "PC3", "C:\\YAV\\pipe, blocked?"}}, nullptr},
      {"a FIFO as FTP source",
       {{"FTP", "PC3", "Upload, C:\\YAV\\pipe, PC1"},
        {"FTP", "PC1", "Download destination, C:\\YAV\\frompipe"}},
       nullptr},
      {"a FIFO as FTP destination",
       {{"FTP", "PC3", "Upload, C:\\YAV\\offered.txt, PC1"},
        {"FTP", "PC1", "Download destination, C:\\YAV\\pipe"}},
       nullptr},
      {"a FIFO as the CD's Autorun.inf", {{"CD support", "", "CD IN"}}, nullptr},
      {"a WRITE through a final \".txt\" symlink to STATUS",
       {{"WRITE", "PC3", "C:\\YAV\\TOSTATUS, Pulse=1"}},
       nullptr},
      {"a WRITE name a million levels deep", {{"WRITE", "PC3", deep + "x, deep"}}, nullptr},
      {"an UPLOAD name a million levels deep",
       {{"FTP", "PC3", "Upload, " + deep + "x.txt, PC1"}},
       nullptr},
      {"a WRITE larger than the limit",
       {{"WRITE", "PC3", "C:\\YAV\\big, " + std::string(10000, 'x')}},
       nullptr},
  };
  int row = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // ROW1, ROW2, ... give each row its own asker, so one row's wait cannot be satisfied by an
    // earlier row's reply.
    const std::string asker = "ROW" + std::to_string(++row);
    for (const Entry& entry : r.requests) AppendEntry(Inbox(entry.service), entry);
    // The "?" goes to the inbox of the last request, and since its reply follows every request
    // queued before it, a reply means the row was handled; the last is FTP in every multi-request
    // row.
    ASSERT_TRUE(Answers(r.requests.back().service, asker))
        << test::ReadFile(root + "/zuzad.out") << test::ReadFile(root + "/zuzad.err");
    if (r.answer) {
      EXPECT_TRUE(WaitFor(C("YAV/ZIZU/PO Input.POF"), r.answer));
    }
    // The checks are cumulative: a change made by an earlier row also fails every later row.
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    for (const auto& [path, content] : Snapshot(node)) {
      EXPECT_EQ(content.find(kSecret), std::string::npos) << path;
    }
    EXPECT_EQ(test::ReadFile(C("YAV/STATUS")), status);
    // An empty TAVO_COMM means no copy was queued for the relay.
    EXPECT_TRUE(fs::is_empty(C("YAV/TAVO_COMM")));
  }
  // The over-limit WRITE must leave no BIG.txt, and stderr must name both limits, 4096 being the
  // one set above.
  EXPECT_FALSE(fs::exists(C("YAV/BIG.txt")));
  EXPECT_NE(test::ReadFile(root + "/zuzad.err").find("more than the limit of 32767"),
            std::string::npos);
  EXPECT_NE(test::ReadFile(root + "/zuzad.err").find("more than the limit of 4096"),
            std::string::npos);
}

// The relay is run without an agent, on four copy orders written straight into TAVO_COMM: one
// reads outside, one writes outside, and two use the FIFO as source or destination.
TEST_F(HostileNodeTest, TheRelayCopiesOnlyRegularFilesOfTheNode) {
  fs::create_directory_symlink(outside, C("YAV/escape"));
  mkfifo(C("YAV/pipe").c_str(), 0600);
  std::ofstream(C("YAV/offered.txt")) << "an ordinary file";
  const auto outsideBefore = Snapshot(outside);
  const struct {
    const char* from;
    const char* to;
  } requests[] = {
      {"C:\\YAV\\escape\\secret", "C:\\YAV\\stolen"},
      {"C:\\YAV\\offered.txt", "C:\\YAV\\escape\\planted"},
      {"C:\\YAV\\pipe", "C:\\YAV\\frompipe"},
      {"C:\\YAV\\offered.txt", "C:\\YAV\\pipe"},
  };
  int number = 0;
  for (const auto& r : requests) {
    // Files are named 1 to 4, and each holds one entry with fteAction Copy, FromPath and ToPath
    // lines.
    std::ofstream(C("YAV/TAVO_COMM/" + std::to_string(++number)))
        << "--- Entry by VAZ Default on 12-13-2026 12:00:00\r\nfteAction Copy\r\nFromPath "
        << r.from << "\r\nToPath " << r.to << "\r\n";
  }
  test::ChildProcess relay(
      {YAVCTL_PATH, "--prefix", node, "--run-path", "C:\\YAV", "relay", "--once"},
      root + "/relay.out");
  // The relay must end with 0 within 20 seconds, so it cannot block on either FIFO.
  ASSERT_EQ(relay.WaitUpTo(20), 0) << test::ReadFile(root + "/relay.out");
  EXPECT_EQ(Snapshot(outside), outsideBefore);
  EXPECT_FALSE(fs::exists(C("YAV/stolen")));
  EXPECT_FALSE(fs::exists(C("YAV/frompipe")));
  const std::string out = test::ReadFile(root + "/relay.out");
  for (const auto& r : requests) {
    // Each order must be reported as refused, naming its source on PC1.
    EXPECT_NE(out.find(std::string("could not copy PC1:") + r.from), std::string::npos) << out;
  }
}

TEST_F(HostileNodeTest, RelativeNamesLeadToTheCurrentDirectoryOrNowhere) {
  SwitchOn({"WRITE Enabled"});
  Start();
  AppendEntry(Inbox("WRITE"), {"WRITE", "PC3", "hello, in the current directory"});
  // Started in C:\YAV, the relative name "hello" becomes C:\YAV\HELLO.txt.
  EXPECT_TRUE(WaitFor(C("YAV/HELLO.txt"), "in the current directory\r\n"));
  // The first agent must end before the next Start, or the second would meet the lock checked in
  // the test of a second agent.
  agent->Signal(SIGTERM);
  ASSERT_EQ(agent->WaitUpTo(20), 0);
  // Started outside every drive, the agent has no current directory in the
  // cluster: a relative name is refused.
  Start({}, root);
  AppendEntry(Inbox("WRITE"), {"WRITE", "PC3", "lost, nowhere"});
  // The reply to PC4 follows the "lost" request, so the absence checks below come after it was
  // handled.
  ASSERT_TRUE(Answers("WRITE", "PC4"));
  EXPECT_TRUE(WaitFor(root + "/zuzad.err", "WRITE request from PC3 refused"));
  EXPECT_FALSE(fs::exists(root + "/LOST.txt"));
  EXPECT_FALSE(fs::exists(C("YAV/LOST.txt")));
}

TEST_F(HostileNodeTest, HangupShutsDownInOrder) {
  SwitchOn({"OPEN Enabled", "FTP Enabled", "WRITE Enabled"});
  Start();
  // WRITE reads as running before the hangup, so each "False" afterwards is a change.
  EXPECT_EQ(Yavctl({"status", "running", "WRITE"}).out, "True\n");
  agent->Signal(SIGHUP);
  EXPECT_EQ(agent->WaitUpTo(20), 0);
  // CD support is checked too, though it was never switched on in this test.
  for (const char* app : {"Service Pack", "CD support", "OPEN", "FTP", "WRITE"}) {
    EXPECT_EQ(Yavctl({"status", "running", app}).out, "False\n") << app;
  }
}

TEST_F(HostileNodeTest, ASecondAgentOnTheSameNodeRefusesToStart) {
  SwitchOn({"OPEN Enabled"});
  Start();
  test::ChildProcess second({ZUZAD_PATH, "--headless", "--prefix", node, "--run-path", "C:\\YAV"},
                            root + "/second.out", root + "/second.err", root);
  // The second agent must exit with 1 while the first holds the lock.
  EXPECT_EQ(second.WaitUpTo(20), 1);
  // The lock file holds the first agent's number; trailing newlines are stripped before it is
  // looked for in the refusal.
  std::string holder = test::ReadFile(node + "/zuzad.lock");
  while (!holder.empty() && holder.back() == '\n') holder.pop_back();
  ASSERT_FALSE(holder.empty());
  EXPECT_NE(test::ReadFile(root + "/second.err").find("already served by process " + holder),
            std::string::npos)
      << test::ReadFile(root + "/second.err");
  // The first agent goes on serving.
  EXPECT_TRUE(Answers("OPEN", "PC3"));
  // The first agent must still end cleanly after a second agent was refused.
  agent->Signal(SIGTERM);
  EXPECT_EQ(agent->WaitUpTo(20), 0);
}

TEST_F(HostileNodeTest, AClosingSignalEndsTheAgentEvenInAWaitThatDoesNotYield) {
  // An oversized STATUS and a Rodero that stays "running" keep start-up in
  // the repair wait, which looks at no signal.
  Yavctl({"status", "register", "Rodero"});
  // Appends 1000 lines of about 58 bytes each, roughly 58 KB, to STATUS.
  std::ofstream status(C("YAV/STATUS"), std::ios::app | std::ios::binary);
  for (int i = 0; i < 1000; ++i)
    status << "Old tool note" << i << "=" << std::string(40, 'x') << "\r\n";
  status.close();
  // Started directly, not through Start, because the banner Start waits for never comes while
  // start-up is held in this wait.
  agent = std::make_unique<test::ChildProcess>(
      std::vector<std::string>{ZUZAD_PATH, "--headless", "--prefix", node, "--run-path", "C:\\YAV"},
      root + "/zuzad.out", root + "/zuzad.err", C("YAV"));
  // The signal is sent only after this message shows the agent inside the wait.
  ASSERT_TRUE(WaitFor(root + "/zuzad.out", "The STATUS databank size"));
  agent->Signal(SIGTERM);
  // Any exit status passes; only ending within 20 seconds is required.
  EXPECT_TRUE(agent->WaitUpTo(20).has_value());
}

}  // namespace
}  // namespace yav
