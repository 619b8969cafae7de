// yavctl's commands for interface files and console messages.
#include <iostream>

#include "cluster.h"
#include "commands.h"
#include "common/text.h"
#include "messaging/computer_name.h"
#include "platform/cluster_path.h"

namespace yav::ctl {

namespace {

// Writes text to standard output and makes sure it got there; says so on
// standard error when not.
bool Printed(Invocation& call, const std::string& text) {
  call.out << text;
  call.out.flush();
  if (call.out.good()) return true;
  call.err << "yavctl: could not write to standard output\n";
  return false;
}

// Exit status 1, with the reason, when an entry could not be appended whole.
int Written(Invocation& call, bool written, const std::string& path) {
  if (written) return 0;
  call.err << "yavctl: could not append the entry to " << (path.empty() ? "(no path)" : path)
           << " (nothing of it was kept)\n";
  return 1;
}

int EntryCommand(Invocation& call, Node& node) {
  auto& args = call.line.positional;
  const std::string sub = args.empty() ? "" : args.front();
  if (!args.empty()) args.erase(args.begin());
  int status = 0;
  InterfaceFiles& interfaces = node.Interfaces();
  if (sub == "write") {
    if (!NeedArguments(call, 2, "entry write PATH TEXT", status)) return status;
    return Written(call, interfaces.WriteEntry(args[0], WithLineEnds(args[1])),
                   interfaces.ResolveFilePath(args[0]));
  }
  if (sub != "top" && sub != "pop") return UsageError(call, "usage: entry write|top|pop PATH ...");
  if (!NeedArguments(call, 1, "entry " + sub + " PATH", status)) return status;
  if (!node.Drives().ToHost(interfaces.ResolveFilePath(args[0]))) {
    return Failure(call, interfaces.ResolveFilePath(args[0]) + ": not on a mapped drive");
  }
  const std::string path = interfaces.ResolveFilePath(args[0]);
  const auto entry = interfaces.TopEntry(args[0]);
  if (!entry) return Failure(call, "could not read " + path);
  // The entry is removed only once it is printed: a failed print leaves it.
  if (!Printed(call, *entry)) return 1;
  if (sub == "pop" && !interfaces.DeleteTopEntry(args[0])) {
    return Failure(call, "could not remove the top entry of " + path + "; it may come again");
  }
  return 0;
}

// True when every name can stand in a message's source header or target;
// else status is the failure. A control character, "[" or "]" would let the
// name add lines or reroute the answers to it.
bool ComputerNames(Invocation& call, std::initializer_list<std::string> names, int& status) {
  for (const std::string& name : names) {
    if (IsComputerName(name)) continue;
    status = Failure(call, "\"" + Printable(name) +
                               "\" cannot be a computer's name (it holds a control character, "
                               "[ or ]); nothing was sent");
    return false;
  }
  return true;
}

// The inbox of a service; with create, registers the default one as the
// agent would when the node knows none; "" when there is none.
std::string InboxOf(Node& node, const std::string& service, bool create, std::ostream& err) {
  const std::string key = ConsoleMessaging::InboxKey(service, 0);
  std::string path = node.Data().Query(kRootDatabank, key);
  if (!path.empty() || !create) return path;
  path = node.Messaging().DefaultInboxPath(service, 0);
  node.Data().Set(kRootDatabank, key, path);
  err << "yavctl: no inbox was registered for '" << service << "'; registered " << path << "\n";
  return path;
}

// post --to ID: into the inbox of SERVICE on node ID, on this computer or,
// through the shared drive, on another one.
int PostToNode(Invocation& call, Node& node) {
  const auto& args = call.line.positional;
  std::string source = call.line.Option("source");
  const std::string id = call.line.Option("to");
  const std::string entry = node.Interfaces().AddSource(source, WithCrLf(args[1]));
  const std::string why = DeliverToNode(node, id, args[0], entry);
  if (why.empty()) return 0;
  return Failure(call, "cannot post to " + Printable(id) + "'s " + args[0] + ": " + why +
                           " (nothing was sent)");
}

int Post(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 2, "post [--source ID] [--create | --to ID] SERVICE TEXT", status)) {
    return status;
  }
  if (!HaveNode(call, node, status)) return status;
  if (!ComputerNames(call, {call.line.Option("source")}, status)) return status;
  if (call.line.Has("to")) {
    if (call.line.Has("create")) return UsageError(call, "post takes --create or --to, not both");
    return PostToNode(call, node);
  }
  const auto& args = call.line.positional;
  const std::string inbox = InboxOf(node, args[0], call.line.Has("create"), call.err);
  if (inbox.empty()) {
    return Failure(call, "the node knows no service '" + args[0] + "' (no \"" +
                             ConsoleMessaging::InboxKey(args[0], 0) + "\" in " + kRootDatabank +
                             "); --create registers its inbox");
  }
  std::string text = WithCrLf(args[1]);
  if (call.line.Has("source")) {
    std::string source = call.line.Option("source");
    text = node.Interfaces().AddSource(source, text);
  }
  return Written(call, node.Interfaces().WriteEntry(inbox, text), inbox);
}

bool HaveConsoleInput(Invocation& call, Node& node, int& status) {
  if (!HaveNode(call, node, status)) return false;
  if (!node.Data().Query(kRootDatabank, "ZIZU PO Input").empty()) return true;
  status = Failure(call, "no console input is registered under \"ZIZU PO Input\"");
  return false;
}

int Send(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 2, "send [--source ID] COMPUTER TEXT", status)) return status;
  std::string source = call.line.Option("source");
  if (!ComputerNames(call, {source, call.line.positional[0]}, status)) return status;
  if (!HaveConsoleInput(call, node, status)) return status;
  const bool sent =
      node.Messaging().Send(source, call.line.positional[0], WithCrLf(call.line.positional[1]));
  return Written(call, sent, node.Data().Query(kRootDatabank, "ZIZU PO Input"));
}

int Receive(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 1, "receive SERVICE", status)) return status;
  if (!HaveNode(call, node, status)) return status;
  ConsoleMessaging& messaging = node.Messaging();
  const std::string& service = call.line.positional[0];
  const std::string text = messaging.Receive(service, 0);
  if (text.empty() && messaging.ReceiveFailed()) {
    return Failure(call, "could not read the inbox of '" + service + "' or its journal");
  }
  // A message counts as received once it is printed; one that could not be
  // printed, or whose finish could not be recorded, stays queued.
  if (!text.empty() && !Printed(call, messaging.LastSource() + "\t" + text + "\n")) return 1;
  if (!messaging.FinishMessages()) {
    return Failure(
        call, "could not record the message of '" + service + "' as received; it will come again");
  }
  return 0;
}

int Control(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 3, "control [--source ID] APP N PARAM", status)) return status;
  if (!ComputerNames(call, {call.line.Option("source")}, status)) return status;
  if (!HaveConsoleInput(call, node, status)) return status;
  const auto& args = call.line.positional;
  std::string source = call.line.Option("source");
  node.Messaging().SendControlCommand(args[0], source, static_cast<int>(LenientNumber(args[1])),
                                      args[2]);
  return 0;
}

}  // namespace

int RunMessageCommand(const std::string& name, Invocation& call) {
  using Handler = int (*)(Invocation&, Node&);
  static const std::pair<const char*, Handler> kHandlers[] = {
      {"entry", EntryCommand}, {"post", Post},       {"send", Send},
      {"receive", Receive},    {"control", Control},
  };
  for (const auto& [command, handler] : kHandlers) {
    if (name != command) continue;
    Node node(call.node);
    StartNode(node);
    return handler(call, node);
  }
  return -1;
}

}  // namespace yav::ctl
