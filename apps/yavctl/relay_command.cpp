// yavctl relay: the least of the TAVO relay for one node. It takes the
// numbered request files of the node's "TAVO_COMM" directory in order and
// carries out "fteAction Copy" between nodes (the source on "FromName "'s
// node or the requesting one, the destination on "ToName "'s node or the
// requesting one); other requests are reported and removed. A copy to or
// from a node on another computer goes over ssh; when its transport fails
// the request stays for a later attempt.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

#include "cluster.h"
#include "cluster/beneath.h"
#include "cluster/piece_copy.h"
#include "commands.h"
#include "common/lines.h"
#include "common/text.h"
#include "remote_relay.h"
#include "stop_signal.h"

namespace yav::ctl {

namespace {

constexpr int kRelayPollMilliseconds = 50;
constexpr auto kRetryAfter = std::chrono::seconds(30);
constexpr int kMostSetAside = 100;

// The keyword lines of a request: the first word and the rest of each line.
std::map<std::string, std::string> Keywords(const std::string& request) {
  std::map<std::string, std::string> words;
  ForEachLine(request, [&](LineRef line) {
    const std::string_view text = TrimView(line.text);
    const std::size_t blank = text.find(' ');
    const std::string word(text.substr(0, blank));
    if (!word.empty() && !words.count(word)) {
      words[word] = blank == std::string_view::npos ? "" : Trim(text.substr(blank + 1));
    }
    return true;
  });
  return words;
}

bool AllDigits(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class Relay {
 public:
  Relay(Node& node, std::string directory, std::string sshConfig, std::ostream& out)
      : node_(node),
        directory_(std::move(directory)),
        sshConfig_(std::move(sshConfig)),
        out_(out),
        localId_(node.Status().GetLocalID()) {}

  // Carries out every waiting request; false when none was taken.
  bool TakeAll() {
    const auto entries = node_.Files().List(directory_);
    if (!entries) return false;
    std::vector<std::string> numbers;
    for (const DirectoryEntry& entry : *entries) {
      if (entry.isFile && AllDigits(entry.name)) numbers.push_back(entry.name);
    }
    std::sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    bool taken = false;
    for (const std::string& number : numbers) {
      const std::string path = directory_ + "\\" + number;
      if (HeldBack(path)) continue;
      const RelayResult result = Carry(path);
      if (result == RelayResult::kRetryLater) {
        retryAt_[path] = std::chrono::steady_clock::now() + kRetryAfter;
        continue;
      }
      if (result == RelayResult::kFailed) {
        SetAside(path);
      } else {
        node_.Files().Remove(path);
      }
      retryAt_.erase(path);
      taken = true;
    }
    return taken;
  }

 private:
  // A request whose transport failed waits for its next attempt.
  bool HeldBack(const std::string& path) const {
    const auto found = retryAt_.find(path);
    return found != retryAt_.end() && std::chrono::steady_clock::now() < found->second;
  }

  RelayResult Carry(const std::string& path) {
    const auto words = Keywords(node_.Interfaces().ReadTopEntry(path));
    const auto action = words.find("fteAction");
    if (action == words.end() || action->second != "Copy") {
      Report(out_, "relay " + localId_ + ": not carried out: " +
                       (action == words.end() ? "request without fteAction" : action->second));
      return RelayResult::kDropped;
    }
    const auto word = [&](const char* name) {
      const auto found = words.find(name);
      return found == words.end() ? std::string() : found->second;
    };
    const RelayEnds ends{word("FromName"), word("FromPath"), word("ToName"), word("ToPath")};
    if (const auto remote = CopyWithRemoteNode(node_, localId_, ends, sshConfig_, out_)) {
      return *remote;
    }
    return Copy(ends);
  }

  // Both paths are opened beneath their node's drives; only a regular file
  // is copied, in pieces.
  RelayResult Copy(const RelayEnds& ends) {
    const std::string what = (ends.fromNode.empty() ? localId_ : ends.fromNode) + ":" +
                             ends.fromPath + " to " +
                             (ends.toNode.empty() ? localId_ : ends.toNode) + ":" + ends.toPath;
    const auto fail = [&](const std::string& why) {
      Report(out_, "relay " + localId_ + ": could not copy " + what + ": " + why);
      return RelayResult::kFailed;
    };
    std::string why;
    const auto from = RelayNodeDrives(node_, localId_, ends.fromNode, why);
    if (!from) return fail(why);
    const auto to = RelayNodeDrives(node_, localId_, ends.toNode, why);
    if (!to) return fail(why);
    const OpenedSource source = OpenSourceBeneath(*from, ends.fromPath);
    if (!source.problem.empty()) return fail("the source: " + source.problem);
    const OpenedDestination destination = OpenDestinationBeneath(*to, ends.toPath);
    if (!destination.problem.empty()) return fail("the destination: " + destination.problem);
    const PieceCopyOutcome copied =
        CopyIntoFolder(source.file, destination.folder, destination.name);
    if (!copied.done) return fail(copied.problem);
    Report(out_, "relay " + localId_ + ": copied " + what + " (" + std::to_string(copied.bytes) +
                     " bytes)");
    return RelayResult::kDone;
  }

  // A request that cannot be carried out is kept as "<number>.refused"
  // beside the others, where the relay takes it no more.
  void SetAside(const std::string& path) {
    std::string aside = path + ".refused";
    for (int n = 2; n < kMostSetAside && !node_.Files().Rename(path, aside); ++n) {
      aside = path + ".refused." + std::to_string(n);
    }
    if (node_.Files().Exists(path)) {
      Report(out_, "relay " + localId_ + ": could not set the request aside; removed");
      node_.Files().Remove(path);
    }
  }

  Node& node_;
  std::string directory_;
  std::string sshConfig_;
  std::ostream& out_;
  std::string localId_;
  std::map<std::string, std::chrono::steady_clock::time_point> retryAt_;
};

}  // namespace

int RunRelay(Invocation& call) {
  if (!call.line.positional.empty())
    return UsageError(call, "usage: relay [--once] [--ssh-config FILE]");
  Node node(call.node);
  StartNode(node);
  const std::string directory = node.Data().Query(kRootDatabank, "TAVO_COMM");
  if (directory.empty()) {
    call.err << "yavctl: no relay directory is registered under \"TAVO_COMM\"\n";
    return 1;
  }
  Relay relay(node, directory, call.line.Option("ssh-config"), call.out);
  app::StopSignal stop;
  for (;;) {
    if (stop.Wait(0)) return 0;
    if (relay.TakeAll()) continue;
    if (call.line.Has("once") || stop.Wait(kRelayPollMilliseconds)) return 0;
  }
}

}  // namespace yav::ctl
