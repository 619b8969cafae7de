// yavctl: the administrator's tool for a node's databanks, inboxes and
// registry, and the stand-ins for the cluster's other programs.
#include <cstdlib>
#include <iostream>

#include "commands.h"
#include "common/version.h"
#include "file_system_warning.h"
#include "platform/drive_map.h"

namespace {

// The full help, printed on --help, when no command is given (then to standard error), and after
// an unknown command.
constexpr const char* kUsage =
    R"(usage: yavctl [--prefix DIR] [--run-path CLUSTERDIR] [--log LIST] COMMAND ...

  init [--id ID] [--pulse MS] [--share DIR] [--host-drive X:]
                                       make a node under the prefix; --host-drive
                                       maps X: to the host's / (all of it)
  query DB KEY | set DB KEY VALUE | remove DB KEY | create DB | delete DB
  line DB N | linecount DB | findentry DB TEXT | dump DB
  serial first DB PREFIX | serial append DB PREFIX VALUE | serial find DB PREFIX VALUE
  serial number DB PREFIX VALUE | serial remove-value DB PREFIX VALUE
  serial remove-number DB PREFIX N | serial remove-all DB PREFIX | serial put DB PREFIX VALUE N
  entry write PATH TEXT | entry top PATH | entry pop PATH     (\n in TEXT becomes CR LF)
  post [--source ID] [--create] SERVICE TEXT
                                       append an entry to SERVICE's inbox; a service
                                       the node does not know needs --create
  post [--source ID] --to ID SERVICE TEXT
                                       append it to SERVICE's inbox on node ID (one on
                                       another computer through its inbox on S:)
  send [--source ID] COMPUTER TEXT     a message through the console input
  receive SERVICE                      take a message: prints the source, a tab, the text
  control [--source ID] APP N PARAM    a numbered console control command
  status register APP | status unregister APP | status info APP NAME [VALUE]
  status path APP | status installed APP | status running APP | status local-id [ID]
  status pulse
  tavo url ADDRESS
  tavo upload COMPUTER FROM TO | tavo download COMPUTER FROM TO
  tavo dir COMPUTER PATH | tavo delete COMPUTER PATH
                                       each with [--address-type N] [--process NAME]
  tavo send PROCESS TOPROCESS TYPE COMPUTER TEXT | tavo text PROCESS TOPROCESS TYPE COMPUTER TEXT
  tavo display COMPUTER TEXT | tavo disconnect NAME
  recover list                         the recovery files (DSP.*.REC<n>) in the temporary
                                       directory: path, a tab, the databank each belongs to
  recover merge [FILE DB]              put their entries back where the databank lacks the key,
                                       then delete them; FILE DB names one file and its databank
  recover clear                        delete every recovery file

Stand-ins for the cluster's other programs (run until SIGTERM/SIGINT, or --once):
  init --share DIR                     join the cluster whose shared directory is DIR (drive S:)
  console [--once]                     the console: shows "DO " messages, delivers "SENDTO ["
  relay [--once] [--ssh-config FILE]   the relay of this node: carries out copies between nodes
                                       (over ssh for a node whose Prefix is ssh://[user@]host[:port]/dir)
  relay-serve                          the far end of those copies: the forced command of the
                                       relay's key in authorized_keys (reads SSH_ORIGINAL_COMMAND)
  korvane --drive D: [--once]          watches drive D: and posts "CD IN" and "CD OUT"
  korvane --media [--drive D:] [--media-root DIR]
                                       points D: at removable media as they are mounted
                                       under /media/$USER, /run/media/$USER (or DIR)
  rodero [--register] [--hold MS]      repairs an oversized STATUS databank

  check [--ssh-config FILE]            show the drive map, the file system of each drive and
                                       whether the relay reaches every node; 1 on a problem

Databanks are named in cluster form ("C:\FileLoc") or by a bare name relative
to the run path. --prefix defaults to $YAV_PREFIX, else $HOME/.yav.
--log takes a comma list of databank, interface, status, console, tavo.
Options take "--name value" or "--name=value"; "--" ends the options.

Exit status: 0 when done, 1 when it could not be done (standard error says
why), 2 when the command line is wrong (with a usage message).
)";

// The short form printed after a wrong option or log name; it points at --help rather than
// repeating the whole list.
constexpr const char* kSynopsis =
    "usage: yavctl [--prefix DIR] [--run-path CLUSTERDIR] [--log LIST] COMMAND ...\n"
    "(yavctl --help lists the commands)\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace yav::ctl;
  std::string error;
  // The first parse checks against the union of every command's options, so "korvane --ssh-config
  // F" gets through here and is only rejected at the per-command check further down; on failure
  // error holds the reason.
  const auto line =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), AllOptions(), error);
  if (!line) {
    std::cerr << "yavctl: " << error << "\n" << kSynopsis;
    return kUsageError;
  }
  // --help and --version are checked before a command is required, so "yavctl --help" alone works;
  // when both are given, --help wins.
  if (line->Has("help")) {
    std::cout << kUsage;
    return 0;
  }
  if (line->Has("version")) {
    std::cout << yav::kVersionText << "\n";
    return 0;
  }
  if (line->positional.empty()) {
    std::cerr << kUsage;
    return kUsageError;
  }
  // The node options start empty and are filled from the global options below before any command
  // runs.
  Invocation call{*line, {}, std::cout, std::cerr};
  // The help text documents the result: --prefix when given, else $YAV_PREFIX, else $HOME/.yav.
  call.node.prefix =
      yav::ChoosePrefix(line->Option("prefix"), yav::app::EnvironmentVariable("YAV_PREFIX"),
                        yav::app::EnvironmentVariable("HOME"));
  call.node.runPath = line->Option("run-path");
  call.node.logs = line->Option("log");
  // Checked here, before any Node is built, because Node::StartLogs looks the names up with
  // map::at and would throw on an unknown one.
  if (const std::string unknown = UnknownLogName(call.node.logs); !unknown.empty()) {
    std::cerr << "yavctl: unknown log '" << unknown << "'\n" << kSynopsis;
    return kUsageError;
  }
  // Only a warning on standard error; the command still runs.
  yav::app::WarnAboutFileSystems(call.node.prefix, call.node.runPath, "yavctl", std::cerr);
  // A copy, not a reference, because the erase below would invalidate front(); afterwards
  // positional holds only the command's own arguments, which the handlers index from 0.
  const std::string command = call.line.positional.front();
  call.line.positional.erase(call.line.positional.begin());
  // An unknown command gets the global table from CommandOptions, so "yavctl query --once" fails
  // here with "takes no option --once" rather than reaching the dispatch.
  if (const std::string name = yav::app::OptionOutside(call.line, CommandOptions(command));
      !name.empty()) {
    std::cerr << "yavctl: " << command << " takes no option --" << name << "\n" << kSynopsis;
    return kUsageError;
  }
  if (command == "init") return RunInit(call);
  if (command == "status") return RunStatusCommand(call);
  if (command == "tavo") return RunTavoCommand(call);
  if (command == "console") return RunConsole(call);
  if (command == "relay") return RunRelay(call);
  if (command == "relay-serve") return RunRelayServe(call);
  if (command == "korvane") return RunKorvane(call);
  if (command == "rodero") return RunRodero(call);
  if (command == "recover") return RunRecover(call);
  if (command == "check") return RunCheck(call);
  // These dispatchers return -1 for a name they do not handle; any value of 0 or more is the exit
  // status, so databank commands are tried before message commands.
  for (auto run : {RunDatabankCommand, RunMessageCommand}) {
    const int status = run(command, call);
    if (status >= 0) return status;
  }
  // Reached only when no handler claimed the name; prints the full help, because the synopsis
  // alone would not list the commands.
  std::cerr << "yavctl: unknown command '" << command << "'\n" << kUsage;
  return kUsageError;
}
