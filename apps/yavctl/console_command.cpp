// yavctl console: the least of the cluster console. It takes the entries of
// the console input one by one: "DO " messages are the console's own and are
// shown and logged; "SENDTO [X] Service:text" goes into that service's inbox
// on node X with the original sender in a "SET SOURCE" header (a node on
// another computer through its inbox on the shared drive), and
// "SENDTO [X] User:text" is shown for the user of node X.
//
// An entry leaves the input only once it is done: delivered, shown, or set
// aside with its reason in "Undelivered.POF" beside the input (a message for
// a node that cannot be reached, one not understood). When even that file
// cannot take it, the entry stays at the top of the input for the next round.
#include <iostream>

#include "cluster.h"
#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"
#include "stop_signal.h"

namespace yav::ctl {

namespace {

constexpr int kConsolePollMilliseconds = 50;
constexpr const char* kUndeliveredName = "Undelivered.POF";

// Text from other nodes as the console shows and logs it: a line break
// (CR LF) starts an indented line, so no line of the log can pass for one of
// its own dated lines; every other control character (a lone CR, ESC, BEL)
// is written as \xNN and never reaches a terminal raw.
std::string ConsoleShownText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      shown += "\r\n    ";
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

class Console {
 public:
  Console(Node& node, std::string input, std::ostream& out)
      : node_(node), input_(std::move(input)), out_(out) {
    logPath_ = DirectoryOf(input_) + "\\Console.log";
    undelivered_ = DirectoryOf(input_) + "\\" + kUndeliveredName;
  }

  // Takes one entry; false when there was none, or when it has to wait.
  bool TakeOne() {
    InterfaceFiles& interfaces = node_.Interfaces();
    const auto stat = node_.Files().Stat(interfaces.ResolveFilePath(input_));
    if (!stat || stat->size == 0) return false;
    const auto entry = interfaces.TopEntry(input_);
    if (!entry) return false;  // unreadable now: left for a later round
    // An empty top entry is dropped too; one that could be neither delivered
    // nor set aside stays.
    if (!entry->empty() && !Handle(*entry)) return false;
    interfaces.DeleteTopEntry(input_);
    return true;
  }

 private:
  void Show(const std::string& line) {
    Report(out_, line);
    node_.Log().WriteLog(logPath_, line);
  }

  // Keeps the entry as it came, for the administrator to send again.
  bool SetAside(const std::string& entry, const std::string& who, const std::string& why) {
    std::string kept = entry;
    if (EndsWith(kept, "\r\n")) kept.resize(kept.size() - 2);
    if (!node_.Interfaces().WriteEntry(undelivered_, kept)) {
      Report(out_, who + " cannot be delivered (" + ConsoleShownText(why) + ") nor set aside in " +
                       undelivered_ + ": kept in the input");
      return false;
    }
    Show(who + " undeliverable, set aside in " + undelivered_ + ": " + ConsoleShownText(why));
    return true;
  }

  bool Handle(const std::string& entry) {
    const SourcedText message = node_.Interfaces().SplitSource(entry);
    const std::string source = ConsoleShownText(message.Source);
    std::string text = message.Text;
    if (EndsWith(text, "\r\n")) text.resize(text.size() - 2);
    if (StartsWith(text, "DO ")) {
      Show("[" + source + "] " + ConsoleShownText(text.substr(3)));
      return true;
    }
    const std::size_t close = text.find("] ");
    if (!StartsWith(text, "SENDTO [") || close == std::string::npos) {
      return SetAside(entry, "[" + source + "]", "not understood: " + text);
    }
    const std::string target = text.substr(8, close - 8);
    return Deliver(entry, message.Source, target, text.substr(close + 2));
  }

  bool Deliver(const std::string& entry, const std::string& source, const std::string& target,
               const std::string& text) {
    const std::string who = "[" + ConsoleShownText(source) + " -> " + ConsoleShownText(target);
    const std::size_t colon = text.find(':');
    const std::string service = colon == std::string::npos ? "" : text.substr(0, colon);
    const std::string rest = colon == std::string::npos ? text : text.substr(colon + 1);
    // A name holding "[" or "]" would move the delimiters of the messages
    // that answer it; one holding a control character would add lines.
    if (!IsNodeId(source)) {
      return SetAside(entry, who + "]", "the source cannot be a computer's name");
    }
    if (service == "User") {
      Show(who + "'s user] " + ConsoleShownText(rest));
      return true;
    }
    if (service.empty()) return SetAside(entry, who + "]", "no service named in: " + text);
    std::string from = source;
    const std::string why =
        DeliverToNode(node_, target, service, node_.Interfaces().AddSource(from, rest));
    if (!why.empty()) return SetAside(entry, who + " " + ConsoleShownText(service) + "]", why);
    Show(who + " " + ConsoleShownText(service) + "] " + ConsoleShownText(rest));
    return true;
  }

  Node& node_;
  std::string input_;
  std::ostream& out_;
  std::string logPath_;
  std::string undelivered_;
};

}  // namespace

int RunConsole(Invocation& call) {
  if (!call.line.positional.empty()) return UsageError(call, "usage: console [--once]");
  Node node(call.node);
  StartNode(node);
  const std::string input = node.Data().Query(kRootDatabank, "ZIZU PO Input");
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
