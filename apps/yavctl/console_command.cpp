// yavctl console: the least of the cluster console. It takes the entries of
// the console input one by one: "DO " messages are the console's own and are
// shown and logged; "SENDTO [X] Service:text" goes into that service's inbox
// on node X with the original sender in a "SET SOURCE" header, and
// "SENDTO [X] User:text" is shown for the user of node X.
#include <iostream>

#include "cluster.h"
#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "stop_signal.h"

namespace yav::ctl {

namespace {

constexpr int kConsolePollMilliseconds = 50;

class Console {
 public:
  Console(Node& node, std::string input, std::ostream& out)
      : node_(node), input_(std::move(input)), out_(out) {
    logPath_ = DirectoryOf(input_) + "\\Console.log";
  }

  // Takes one entry; false when there was none.
  bool TakeOne() {
    InterfaceFiles& interfaces = node_.Interfaces();
    const auto stat = node_.Files().Stat(interfaces.ResolveFilePath(input_));
    if (!stat || stat->size == 0) return false;
    const auto entry = interfaces.TopEntry(input_);
    if (!entry) return false;           // unreadable now: left for a later round
    interfaces.DeleteTopEntry(input_);  // an empty top entry is dropped too
    if (!entry->empty()) Handle(*entry);
    return true;
  }

 private:
  void Show(const std::string& line) {
    Report(out_, line);
    node_.Log().WriteLog(logPath_, line);
  }

  void Handle(const std::string& entry) {
    const SourcedText message = node_.Interfaces().SplitSource(entry);
    std::string text = message.Text;
    if (EndsWith(text, "\r\n")) text.resize(text.size() - 2);
    if (StartsWith(text, "DO ")) return Show("[" + message.Source + "] " + text.substr(3));
    const std::size_t close = text.find("] ");
    if (!StartsWith(text, "SENDTO [") || close == std::string::npos) {
      return Show("[" + message.Source + "] (not understood) " + text);
    }
    const std::string target = text.substr(8, close - 8);
    Deliver(message.Source, target, text.substr(close + 2));
  }

  void Deliver(const std::string& source, const std::string& target, const std::string& text) {
    const std::size_t colon = text.find(':');
    const std::string service = colon == std::string::npos ? "" : text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? text : text.substr(colon + 1);
    if (service == "User") return Show("[" + source + " -> " + target + "'s user] " + rest);
    const auto to = OpenNode(node_, target);
    if (!to || service.empty()) {
      return Show("[" + source + " -> " + target + "] undeliverable: " + text);
    }
    const std::string inbox = to->Data().Query("C:\\FileLoc", service + " interface");
    if (inbox.empty()) return Show("[" + source + " -> " + target + "] no inbox for " + service);
    std::string from = source;
    to->Interfaces().WriteEntry(inbox, to->Interfaces().AddSource(from, rest));
    Show("[" + source + " -> " + target + " " + service + "] " + rest);
  }

  Node& node_;
  std::string input_;
  std::ostream& out_;
  std::string logPath_;
};

}  // namespace

int RunConsole(Invocation& call) {
  if (!call.line.positional.empty()) return UsageError(call, "usage: console [--once]");
  Node node(call.node);
  StartNode(node);
  const std::string input = node.Data().Query("C:\\FileLoc", "ZIZU PO Input");
  if (input.empty()) {
    call.err << "yavctl: no console input is registered under \"ZIZU PO Input\"\n";
    return 1;
  }
  Console console(node, input, call.out);
  app::StopSignal stop;
  for (;;) {
    if (stop.Wait(0)) return 0;
    if (console.TakeOne()) continue;
    if (call.line.Has("once") || stop.Wait(kConsolePollMilliseconds)) return 0;
  }
}

}  // namespace yav::ctl
