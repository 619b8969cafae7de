// Every file-system call of an operation made to fail (EIO, ENOSPC, EDQUOT)
// or to be the program's last (SIGKILL right at it), one call at a time, on
// the real yavctl and on a draining receiver built from the agent's own
// modules; after each, a normal run. Afterwards:
//   - the databank holds the old or the new value of the changed key, and
//     every other byte as it was;
//   - the exit status is 0 only when the change happened;
//   - every message is queued or delivered exactly once (the one in flight
//     at a kill may come twice, never more, and none is lost);
//   - nothing is left in the temporary directory after the normal run;
//   - nothing hangs, and the root databank never changes.
// `make test` walks every kind of call of each operation once, at sampled
// occurrences; YAV_FAULT_WALK=full walks every call (`make test-faults`).
// YAV_FAULT_SLICE=K/N walks only every N-th of those points, from the K-th
// (1 to N), so that a long walk can be split over runs or machines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "support/child_process.h"
#include "support/host_files.h"
#include "support/syscall_faults.h"

namespace yav {
namespace {

namespace fs = std::filesystem;

constexpr int kWalkMessages = 5;
constexpr const char* kWalkBank = "C:\\YAV\\bank";
constexpr const char* kInjectedErrors[] = {"EIO", "ENOSPC", "EDQUOT"};

enum class Kind { kWalkBank, kInbox };

struct Operation {
  std::string name;
  Kind kind;
  std::vector<std::string> args;  // yavctl's, after --prefix; empty: the draining receiver
  bool posts = false;             // adds message kWalkMessages + 1
};

// A node made once by yavctl itself: a databank of 40 keys and an inbox of
// five messages; each point of the walk works on a copy of it.
class FaultWalkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::StraceAvailable()) return;
    templateRoot_ = new std::string(test::MakeTempDirectory("fault-walk-template"));
    const std::string node = *templateRoot_ + "/node";
    fs::create_directories(node);
    ASSERT_EQ(Yavctl(node, {"init", "--id", "PC1"}).status, 0);
    std::vector<std::string> set = {"set", kWalkBank};
    for (int i = 0; i < 40; ++i) {
      const std::string value = i == 20 ? "value 100" : "value " + std::to_string(i);
      ASSERT_EQ(Yavctl(node, {"set", kWalkBank, "Key" + std::to_string(i), value}).status, 0);
    }
    for (int i = 1; i <= kWalkMessages; ++i) {
      const auto posted = Yavctl(node, {"post", "--create", "WRITE", Message(i)});
      ASSERT_EQ(posted.status, 0) << posted.err;
    }
    const auto inbox = Yavctl(node, {"query", "C:\\FileLoc", "WRITE interface"});
    *inbox_ = inbox.out.substr(0, inbox.out.find('\n'));
  }
  static void TearDownTestSuite() {
    if (templateRoot_) fs::remove_all(*templateRoot_);
    delete templateRoot_;
    templateRoot_ = nullptr;
  }
  void SetUp() override {
    if (!test::StraceAvailable()) GTEST_SKIP() << "no strace";
    scratch_ = test::MakeTempDirectory("fault-walk");
  }
  void TearDown() override {
    if (!scratch_.empty()) fs::remove_all(scratch_);
  }

  static std::string Message(int i) { return "message " + std::to_string(i); }
  static test::RunResult Yavctl(const std::string& node, std::vector<std::string> args) {
    args.insert(args.begin(), {YAVCTL_PATH, "--prefix", node, "--run-path", "C:\\YAV"});
    return test::Run(args);
  }
  static std::string Inbox() { return *inbox_; }

  // A fresh copy of the node for one point.
  std::string FreshNode(const std::string& tag) {
    const std::string node = scratch_ + "/" + tag;
    fs::remove_all(node);
    fs::copy(*templateRoot_ + "/node", node,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return node;
  }
  static std::string Host(const std::string& node, const std::string& relative) {
    return node + "/drive_c/" + relative;
  }
  std::vector<std::string> Command(const Operation& op, const std::string& node,
                                   const std::string& received) {
    if (op.args.empty()) return {RECEIVER_PATH, node, received, "300"};
    std::vector<std::string> argv = {YAVCTL_PATH, "--prefix", node, "--run-path", "C:\\YAV"};
    argv.insert(argv.end(), op.args.begin(), op.args.end());
    return argv;
  }

  // The points of the walk: every call on the node's files or on standard
  // output, each failed with an error and killed at; or (sampled) one
  // occurrence of each kind of call, failed or killed at by turns.
  std::vector<test::InjectedFault> Points(const Operation& op,
                                          const std::vector<test::TracedCall>& calls) {
    const char* walk = std::getenv("YAV_FAULT_WALK");
    const bool full = walk && std::string(walk) == "full";
    std::map<std::string, std::vector<const test::TracedCall*>> byName;
    for (const auto& call : calls) byName[call.name].push_back(&call);
    std::vector<test::InjectedFault> points;
    std::seed_seq seed(op.name.begin(), op.name.end());
    std::mt19937 random(seed);
    std::size_t n = 0;
    for (const auto& [name, all] : byName) {
      std::vector<const test::TracedCall*> chosen = all;
      if (!full) chosen = {all[random() % all.size()]};
      for (const test::TracedCall* call : chosen) {
        const bool fails = full || n % 2 == 0;
        const bool kills = full || n % 2 == 1;
        if (fails && Failable(*call))
          points.push_back({name, call->occurrence, kInjectedErrors[n % 3]});
        if (kills) points.push_back({name, call->occurrence, ""});
        ++n;
      }
    }
    return Slice(points);
  }

  // The points of YAV_FAULT_SLICE's slice, all of them without it.
  static std::vector<test::InjectedFault> Slice(const std::vector<test::InjectedFault>& points) {
    const char* slice = std::getenv("YAV_FAULT_SLICE");
    int k = 0;
    int n = 0;
    if (!slice || std::sscanf(slice, "%d/%d", &k, &n) != 2 || n < 1 || k < 1 || k > n) {
      return points;
    }
    std::vector<test::InjectedFault> chosen;
    for (std::size_t i = static_cast<std::size_t>(k - 1); i < points.size();
         i += static_cast<std::size_t>(n)) {
      chosen.push_back(points[i]);
    }
    return chosen;
  }

  // A close that strace fails is not made at all: the descriptor stays
  // open, and with it its lock, which a real close never keeps. Closes of
  // lock files are therefore only killed at.
  static bool Failable(const test::TracedCall& call) {
    const bool lockFile = call.line.find("databank.lock>") != std::string::npos ||
                          call.line.find(".journal>") != std::string::npos;
    return call.name != "close" || !lockFile;
  }

  void Walk(const Operation& op);
  void CheckPoint(const Operation& op, const test::InjectedFault& fault, const std::string& node,
                  const std::string& bankBefore);

  static std::string* templateRoot_;
  static std::string* inbox_;
  std::string scratch_;
};

std::string* FaultWalkTest::templateRoot_ = nullptr;
std::string* FaultWalkTest::inbox_ = new std::string;

// How often each message number appears in printed or received text.
std::map<int, int> Delivered(const std::string& text) {
  static const std::regex kNumber("message (\\d+)");
  std::map<int, int> counts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kNumber);
       it != std::sregex_iterator(); ++it) {
    ++counts[std::stoi((*it)[1].str())];
  }
  return counts;
}

// The value of key in a databank's text, none when it has no entry of it;
// other gets every other line, in order.
std::optional<std::string> ValueIn(const std::string& content, const std::string& key,
                                   std::vector<std::string>& other) {
  std::optional<std::string> value;
  std::size_t at = 0;
  while (at < content.size()) {
    const std::size_t end = content.find("\r\n", at);
    const std::string line = content.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? content.size() : end + 2;
    if (line.starts_with(key + "=") && !value) {
      value = line.substr(key.size() + 1);
      value->erase(value->find_last_not_of(' ') + 1);
    } else {
      other.push_back(line);
    }
  }
  return value;
}

// Whether a databank holds the key's old or new value (none: no entry) and
// every other line as it was, in order; changed tells which.
bool OldOrNew(const std::string& content, const std::string& before, const std::string& key,
              const std::string& newValue, bool& changed) {
  std::vector<std::string> otherBefore, otherNow;
  const auto old = ValueIn(before, key, otherBefore);
  const auto now = ValueIn(content, key, otherNow);
  changed = now == newValue;
  return otherNow == otherBefore && (now == old || changed);
}

// Files left in a temporary directory besides the lock file and empty
// journal logs.
std::vector<std::string> LeftInTemp(const std::string& temp) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(temp)) {
    const std::string name = entry.path().filename().string();
    if (name == "databank.lock") continue;
    // A rewrite keeps the replaced file until a later run lets it go.
    if (name.starts_with("DSP.") && name.find(".OLD") != std::string::npos) continue;
    if (name.ends_with(".journal") && fs::file_size(entry.path()) == 0) continue;
    left.push_back(name);
  }
  return left;
}

void FaultWalkTest::CheckPoint(const Operation& op, const test::InjectedFault& fault,
                               const std::string& node, const std::string& bankBefore) {
  const std::string where = op.name + " with " + fault.Text();
  const std::string rootBefore = test::ReadFile(Host(node, "FileLoc"));
  const std::string printed = scratch_ + "/printed";
  const std::string received = scratch_ + "/received";
  fs::remove(received);
  const test::TracedRun run =
      test::RunTraced(Command(op, node, received), node, printed, fault, scratch_);
  ASSERT_TRUE(run.status.has_value()) << where << ": hangs";
  const bool done = *run.status == 0;
  const std::string said = test::ReadFile(scratch_ + "/err");
  if (op.kind == Kind::kWalkBank) {
    const std::string& key = op.args[2];
    const std::string& value = op.args[3];
    bool changed = false;
    const std::string bank = test::ReadFile(Host(node, "YAV/bank"));
    EXPECT_TRUE(OldOrNew(bank, bankBefore, key, value, changed))
        << where << ": the databank reads\n"
        << bank;
    if (done) {
      EXPECT_TRUE(changed) << where << ": exit 0 without the change";
    }
    // The normal run afterwards.
    const auto query = Yavctl(node, {"query", kWalkBank, key});
    EXPECT_EQ(query.status, 0) << where << query.err;
    const std::string later = test::ReadFile(Host(node, "YAV/bank"));
    EXPECT_TRUE(OldOrNew(later, bankBefore, key, value, changed)) << where << ": afterwards\n"
                                                                  << later;
  } else {
    std::string counted;
    // What a run printed counts when it said it was done, or when it was
    // killed (it may have been acted on); what a failed run printed comes again.
    // (The receiver's file holds only what it acted on.)
    if (done || run.killed) counted += test::ReadFile(printed);
    counted += test::ReadFile(received);
    const std::string drained = scratch_ + "/drained";
    test::ChildProcess drain({RECEIVER_PATH, node, drained, "300"}, "/dev/null");
    ASSERT_TRUE(drain.WaitUpTo(60).has_value()) << where << ": the drain hangs";
    counted += test::ReadFile(drained);
    fs::remove(drained);
    const std::map<int, int> counts = Delivered(counted);
    int twice = 0;
    for (int i = 1; i <= kWalkMessages + 1; ++i) {
      const auto found = counts.find(i);
      const int count = found == counts.end() ? 0 : found->second;
      if (i > kWalkMessages && !op.posts) {
        EXPECT_EQ(count, 0) << where;
        continue;
      }
      if (i > kWalkMessages && !run.killed) {
        EXPECT_EQ(count, done ? 1 : 0) << where << ": exit " << *run.status << ", said " << said;
        continue;
      }
      if (i <= kWalkMessages) {
        EXPECT_GE(count, 1) << where << ": message " << i << " lost";
      }
      if (count == 2) ++twice;
      EXPECT_LE(count, run.killed ? 2 : 1)
          << where << ": message " << i << " came " << count << " times; said " << said;
    }
    EXPECT_LE(twice, 1) << where;
  }
  EXPECT_EQ(test::ReadFile(Host(node, "FileLoc")), rootBefore) << where << ": root databank";
  const auto left = LeftInTemp(Host(node, "YAV/Temp"));
  EXPECT_TRUE(left.empty()) << where << ": left in the temporary directory: "
                            << testing::PrintToString(left);
}

void FaultWalkTest::Walk(const Operation& op) {
  // The clean run: which calls the operation makes, and what it changes.
  const std::string clean = FreshNode("clean");
  const std::string bankBefore = test::ReadFile(Host(clean, "YAV/bank"));
  const test::TracedRun traced = test::RunTraced(Command(op, clean, scratch_ + "/received"), clean,
                                                 scratch_ + "/printed", std::nullopt, scratch_);
  ASSERT_EQ(traced.status, 0) << op.name << ": " << test::ReadFile(scratch_ + "/err");
  ASSERT_FALSE(traced.calls.empty());
  const std::string bankAfter = test::ReadFile(Host(clean, "YAV/bank"));
  if (op.kind == Kind::kWalkBank) {
    ASSERT_NE(bankAfter, bankBefore);
  }
  const auto points = Points(op, traced.calls);
  std::cout << "[figures] " << op.name << ": " << traced.calls.size() << " calls, " << points.size()
            << " points\n";
  for (const test::InjectedFault& fault : points) {
    const std::string node = FreshNode("point");
    CheckPoint(op, fault, node, bankBefore);
    if (HasFatalFailure()) return;
  }
}

TEST_F(FaultWalkTest, SetByInscriptionAppendAndRewrite) {
  Walk({"set (inscription)", Kind::kWalkBank, {"set", kWalkBank, "Key20", "other100a"}});
  Walk({"set (append)", Kind::kWalkBank, {"set", kWalkBank, "Fresh", "new value"}});
  Walk({"set (rewrite)",
        Kind::kWalkBank,
        {"set", kWalkBank, "Key20", "a value longer than the room"}});
}

TEST_F(FaultWalkTest, EntryPop) {
  Walk({"entry pop", Kind::kInbox, {"entry", "pop", Inbox()}});
}

TEST_F(FaultWalkTest, Receive) {
  Walk({"receive", Kind::kInbox, {"receive", "WRITE"}});
}

TEST_F(FaultWalkTest, Post) {
  Walk({"post", Kind::kInbox, {"post", "WRITE", Message(kWalkMessages + 1)}, true});
}

TEST_F(FaultWalkTest, DrainingReceiver) {
  Walk({"draining receiver", Kind::kInbox, {}});
}

}  // namespace
}  // namespace yav
