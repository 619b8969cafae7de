// yavctl's databank commands. The engine stays silent on failures; yavctl
// tells the administrator what stood in the way on standard error.
#include <algorithm>
#include <iostream>

#include "commands.h"
#include "common/text.h"
#include "platform/cluster_path.h"

namespace yav::ctl {

// The checks run in order (name, drive letter, drive mapping, existence, file type, read), and the
// message comes from the first one that fails.
std::string WhyUnreadable(Node& node, const std::string& name) {
  const std::string path = node.Data().ResolveDatabankPath(name);
  // An empty path means the engine could not resolve the name to a file.
  if (path.empty()) return "'" + name + "' names no databank file";
  const auto letter = DriveLetterOf(path);
  if (!letter) return path + ": not a path with a drive letter";
  if (!node.Drives().DriveRoot(*letter)) {
    return path + ": drive " + std::string(1, *letter) + ": is not mapped in " +
           node.Drives().Prefix() + "/dosdevices";
  }
  const auto stat = node.Files().Stat(path);
  if (!stat) return path + ": no such databank";
  if (!stat->isFile) return path + ": not a file";
  // The full read is the last test, because a file that passes Stat can still refuse reading.
  if (!node.Files().ReadAll(path)) return path + ": cannot be read";
  return "";
}

namespace {

// True when the databank can be read; else says why on standard error.
bool Readable(Node& node, const std::string& name, std::ostream& err) {
  const std::string why = WhyUnreadable(node, name);
  if (!why.empty()) err << "yavctl: " << why << "\n";
  return why.empty();
}

int Query(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 2, "query DB KEY", status)) return status;
  const auto& args = call.line.positional;
  // The engine runs first, so its own log line ("DATABANK NOT FOUND!!")
  // is written for yavctl as for every other caller.
  const std::string value = node.Data().Query(args[0], args[1]);
  // The engine gives an empty value both for a missing key and for a missing databank, so this
  // check decides between printing that value and failing.
  if (!Readable(node, args[0], call.err)) return kFailed;
  call.out << value << "\n";
  return 0;
}

int SetValue(Invocation& call, Node& node, const std::string& value) {
  const auto& args = call.line.positional;
  // The key is checked before any change, so a bad key leaves the databank untouched.
  if (const std::string problem = Databank::KeyProblem(args[1]); !problem.empty()) {
    call.err << "yavctl: nothing written: " << problem << "\n";
    return 1;
  }
  const std::string path = node.Data().ResolveDatabankPath(args[0]);
  // An empty value removes the key; this is how Remove reuses this path.
  if (value.empty()) {
    node.Data().RemoveEntry(args[0], args[1]);
  } else {
    node.Data().Set(args[0], args[1], value);
  }
  const std::string now = node.Data().Query(args[0], args[1]);
  // The write is confirmed by reading it back, comparing case-insensitively against the trimmed
  // value: " On " passes when the query gives "on". For a removal the read-back must be empty.
  if (!EqualsIgnoreCase(now, Trim(value))) {
    const std::string why = WhyUnreadable(node, args[0]);
    // When the name does not resolve, the message falls back to the name as given.
    call.err << "yavctl: could not write " << (path.empty() ? args[0] : path)
             << (why.empty() ? "" : " (" + why + ")") << "\n";
    return kFailed;
  }
  return 0;
}

int Set(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 3, "set DB KEY VALUE", status)) return status;
  return SetValue(call, node, call.line.positional[2]);
}

int Remove(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 2, "remove DB KEY", status)) return status;
  return SetValue(call, node, "");
}

int Create(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 1, "create DB", status)) return status;
  node.Data().CreateDatabank(call.line.positional[0]);
  // Create is judged by whether the databank can be read afterwards, not by anything the engine
  // returns.
  return Readable(node, call.line.positional[0], call.err) ? 0 : kFailed;
}

int Delete(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 1, "delete DB", status)) return status;
  const std::string& name = call.line.positional[0];
  // A databank that cannot be read is not deleted; the reason goes to standard error.
  if (!Readable(node, name, call.err)) return kFailed;
  node.Data().DeleteDatabank(name);
  // Success means the file is gone after the call.
  if (!node.Files().Stat(node.Data().ResolveDatabankPath(name))) return 0;
  return Failure(call, "could not delete " + node.Data().ResolveDatabankPath(name));
}

int Dump(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 1, "dump DB", status)) return status;
  const std::string& name = call.line.positional[0];
  if (!Readable(node, name, call.err)) return kFailed;
  const auto lines = node.Files().ReadLines(node.Data().ResolveDatabankPath(name));
  // If the lines cannot be read at this point, nothing is printed and the status is still 0.
  for (const std::string& line : lines.value_or(std::vector<std::string>{})) {
    call.out << line << "\n";
  }
  return 0;
}

int Line(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 2, "line DB N", status)) return status;
  const auto& args = call.line.positional;
  if (!Readable(node, args[0], call.err)) return kFailed;
  const DatabankEntry entry = node.Data().QueryByLineNumber(args[0], LenientNumber(args[1]));
  call.out << entry.key << "\t" << entry.value << "\n";
  return 0;
}

int LineCount(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 1, "linecount DB", status)) return status;
  if (!Readable(node, call.line.positional[0], call.err)) return kFailed;
  call.out << node.Data().LineCount(call.line.positional[0]) << "\n";
  return 0;
}

int FindEntry(Invocation& call, Node& node) {
  int status = 0;
  if (!NeedArguments(call, 2, "findentry DB TEXT", status)) return status;
  const auto& args = call.line.positional;
  if (!Readable(node, args[0], call.err)) return kFailed;
  call.out << node.Data().FindEntry(args[0], args[1]) << "\n";
  return 0;
}

// serial SUBCOMMAND DB PREFIX [VALUE] [N]
int Serial(Invocation& call, Node& node) {
  auto& args = call.line.positional;
  // The subcommand is taken off the positional arguments, which changes call.line, so that args[0]
  // is DB and the counts below leave the subcommand out.
  const std::string sub = args.empty() ? "" : args.front();
  if (!args.empty()) args.erase(args.begin());
  const struct {
    const char* name;
    std::size_t count;
    const char* form;
  } kForms[] = {
      {"first", 2, "serial first DB PREFIX"},
      {"append", 3, "serial append DB PREFIX VALUE"},
      {"find", 3, "serial find DB PREFIX VALUE"},
      {"number", 3, "serial number DB PREFIX VALUE"},
      {"remove-value", 3, "serial remove-value DB PREFIX VALUE"},
      {"remove-number", 3, "serial remove-number DB PREFIX N"},
      {"remove-all", 2, "serial remove-all DB PREFIX"},
      {"put", 4, "serial put DB PREFIX VALUE N"},
  };
  // An unknown or missing subcommand is a usage error before any argument count is checked.
  const auto form = std::find_if(std::begin(kForms), std::end(kForms),
                                 [&](const auto& f) { return sub == f.name; });
  if (form == std::end(kForms)) return UsageError(call, "unknown serial command '" + sub + "'");
  int status = 0;
  // With the subcommand removed, "serial put Banks P v 3" has the four arguments that "put"
  // requires.
  if (!NeedArguments(call, form->count, form->form, status)) return status;
  // A prefix that is blank after trimming is rejected.
  if (Trim(args[1]).empty()) return UsageError(call, "a list needs a non-empty PREFIX");
  Databank& data = node.Data();
  const std::string& db = args[0];
  const std::string& prefix = args[1];
  // Only append and put skip the readability check before the call; they are checked after it
  // instead. The removing subcommands are checked only before.
  const bool writes = sub == "append" || sub == "put";
  if (!writes && !Readable(node, db, call.err)) return kFailed;
  // The name matched one entry of kForms, so exactly one of these lines runs.
  if (sub == "first") call.out << data.FirstFreeSerial(db, prefix) << "\n";
  if (sub == "append") data.AppendSerial(db, prefix, args[2]);
  if (sub == "find") call.out << data.FindSerial(db, prefix, args[2]) << "\n";
  if (sub == "number") call.out << data.FindSerialNumber(db, prefix, args[2]) << "\n";
  if (sub == "remove-value") data.RemoveSerialByValue(db, prefix, args[2]);
  if (sub == "remove-number") data.RemoveSerialByNumber(db, prefix, LenientNumber(args[2]));
  if (sub == "remove-all") data.RemoveAllSerials(db, prefix);
  if (sub == "put") data.SimpleAddSerial(db, prefix, args[2], LenientNumber(args[3]));
  // For writes, the databank must be readable after the change for the command to succeed.
  return !writes || Readable(node, db, call.err) ? 0 : kFailed;
}

}  // namespace

int RunDatabankCommand(const std::string& name, Invocation& call) {
  using Handler = int (*)(Invocation&, Node&);
  // Each name maps to its handler, and the list is searched in order.
  static const std::pair<const char*, Handler> kHandlers[] = {
      {"query", Query},         {"set", Set},       {"remove", Remove}, {"create", Create},
      {"delete", Delete},       {"dump", Dump},     {"line", Line},     {"linecount", LineCount},
      {"findentry", FindEntry}, {"serial", Serial},
  };
  for (const auto& [command, handler] : kHandlers) {
    if (name != command) continue;
    // Each command gets a new Node built from the global options. Only databank access is set up,
    // not interface files as StartNode does.
    Node node(call.node);
    node.Data().InitDatabankAccess();
    return handler(call, node);
  }
  // -1 lets the caller try the other command groups.
  return -1;
}

}  // namespace yav::ctl
