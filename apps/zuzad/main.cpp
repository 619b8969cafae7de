// zuzad: the YAV Service Pack agent.
#include <cstdlib>
#include <iostream>

#include "headless_window.h"
#include "node_lock.h"
#ifdef YAV_HAVE_GUI
#include "display_guard.h"
#include "window_mode.h"
#endif
#include "file_system_warning.h"
#include "host/agent.h"
#include "options.h"
#include "platform/cluster_path.h"
#include "platform/drive_map.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_launcher.h"
#include "platform/random.h"
#include "stop_signal.h"

namespace {

// Help text, printed to standard output for --help and to standard error after each command-line
// error that ends with status 2.
constexpr const char* kUsage = R"(usage: zuzad [--prefix DIR] [--headless] [--korvane-answer yes|no]
             [--accept-to DIR] [--run-path CLUSTERDIR]

The YAV Service Pack agent of one cluster node. With a display (DISPLAY or
WAYLAND_DISPLAY) and a build with Qt 6 it opens its window; otherwise, or
with --headless, each new caption is printed as a status line. Closing the
window, SIGTERM, SIGINT, SIGHUP or SIGQUIT closes the agent (every service
is unregistered) with exit status 0. One agent runs per node: a second one
on the same prefix names the process that runs it and exits with status 1.

  --prefix DIR            the node's prefix (default $YAV_PREFIX, else ~/.yav)
  --korvane-answer yes    answer the Korvane question Yes (default No)
  --accept-to DIR         accept incoming files into DIR (cluster or host
                          form, on a drive of the node), never over a file
                          already there (the first free "name (2).ext");
                          without it they are declined
  --run-path CLUSTERDIR   the directory every module sees as the
                          executable's (default: zuzad's own)
  --headless              no window, even with a display
  --version               print the version and end
  --help                  print this help and end

Options take "--name value" or "--name=value". Exit status: 0 after a
normal shut-down, 1 when the prefix holds no node, 2 for a wrong command line.
)";

// A closing signal not taken within this time ends the agent at once.
constexpr int kClosingGraceMilliseconds = 800;

// Ends the agent's run with one line saying so.
int ShutDown(int status, const std::string& prefix) {
  // The line goes to standard output, and std::endl flushes it. The status is handed back
  // unchanged so that callers can write "return ShutDown(...)".
  std::cout << "zuzad: shut down the agent of " << prefix << std::endl;
  return status;
}

// The end of the shut-down: the process ends here, even from inside a wait.
void EndAtOnce(const std::string& prefix) {
  ShutDown(0, prefix);
  std::cerr.flush();
  // std::_Exit ends the process without running destructors or atexit handlers. The closing line
  // still gets out because ShutDown has already flushed std::cout.
  std::_Exit(0);
}

// Each entry names an option and whether it takes a value, matching the usage text: the five value
// options take one, and --headless, --version and --help take none.
const yav::app::OptionTable kOptions = {
    {"prefix", true},    {"korvane-answer", true}, {"accept-to", true}, {"run-path", true},
    {"headless", false}, {"version", false},       {"help", false},
};

}  // namespace

int main(int argc, char** argv) {
  using namespace yav;
  std::string error;
  // The program's own name in argv[0] is left out of what is parsed.
  const auto line =
      app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), kOptions, error);
  // On a parse failure, line is empty and error says why. Any positional argument is refused too,
  // and only the first one is named. Both cases end with status 2.
  if (!line || !line->positional.empty()) {
    std::cerr << "zuzad: " << (line ? "unexpected argument " + line->positional[0] : error) << "\n"
              << kUsage;
    return 2;
  }
  // --help and --version are handled before the other options are checked, so "--help
  // --korvane-answer maybe" still prints the help and ends with 0.
  if (line->Has("help")) {
    std::cout << kUsage;
    return 0;
  }
  if (line->Has("version")) {
    std::cout << kVersionText << "\n";
    return 0;
  }
  const std::string answer = line->Option("korvane-answer", "no");
  if (answer != "yes" && answer != "no") {
    std::cerr << "zuzad: --korvane-answer takes yes or no\n" << kUsage;
    return 2;
  }
  DriveMap drives(ChoosePrefix(line->Option("prefix"), app::EnvironmentVariable("YAV_PREFIX"),
                               app::EnvironmentVariable("HOME")));
  zuzad::HeadlessOptions options{
      answer == "yes", line->Option("accept-to"), {}, [&drives] { EndAtOnce(drives.Prefix()); }};
  // A value with a drive letter is kept as given. Any other value is taken as a host path and
  // turned into cluster form, and one that lies on no drive of the node ends with status 2.
  if (!options.acceptTo.empty() && !DriveLetterOf(options.acceptTo)) {
    options.acceptTo = drives.ToCluster(options.acceptTo).value_or("");
    if (options.acceptTo.empty()) {
      std::cerr << "zuzad: --accept-to " << line->Option("accept-to")
                << " is on no drive of the node\n";
      return 2;
    }
  }
  PosixFileSystem files(drives);
  // The folder is copied after the conversion above, so the check asks about the cluster form.
  // files is held by reference and outlives the window.
  options.acceptFolderThere = [&files, folder = options.acceptTo] {
    return files.IsDirectory(folder);
  };
  // A node exists only when the root databank is a regular file: a missing path or a directory
  // both end with status 1.
  if (const auto root = files.Stat(kRootDatabank); !root || !root->isFile) {
    std::cerr << "zuzad: no node at " << drives.Prefix() << ": run yavctl init\n";
    return 1;
  }
  // Another agent holding the lock ends this one with status 1. Any other failure to take the
  // lock, such as a file that cannot be opened, only warns and the agent runs on.
  zuzad::NodeLock lock(drives.Prefix());
  if (lock.Taken()) {
    std::cerr << "zuzad: " << lock.Problem() << "\n";
    return 1;
  }
  if (!lock.Held())
    std::cerr << "zuzad: running without the node's lock: " << lock.Problem() << "\n";
  // Closing signals are read from here on: one that comes while the agent
  // writes its first log lines ends it after them, not in the middle.
  app::StopSignal closing;
  app::StopDeadline deadline(closing.Descriptor(), kClosingGraceMilliseconds);
  PosixEnvironment environment(drives, line->Option("run-path"));
  app::WarnAboutFileSystems(drives.Prefix(), line->Option("run-path"), "zuzad", std::cerr);
  SystemClock clock;
  StandardRandom random;
  PosixLauncher launcher(drives);
  const bool display = !app::EnvironmentVariable("DISPLAY").empty() ||
                       !app::EnvironmentVariable("WAYLAND_DISPLAY").empty();
#ifdef YAV_HAVE_GUI
  // The display is probed only when a window would be opened. Otherwise unreachable stays "" and
  // no probe is made.
  const std::string unreachable =
      display && !line->Has("headless") ? zuzad::UnreachableDisplay() : "";
  if (!unreachable.empty()) std::cerr << "zuzad: " << unreachable << "; running headless\n";
  if (display && !line->Has("headless") && unreachable.empty()) {
    return ShutDown(
        zuzad::RunWithWindow(argc, argv,
                             zuzad::WindowModeParts{files, drives, clock, environment, random,
                                                    launcher, closing.Descriptor()}),
        drives.Prefix());
  }
#else
  // The warning is printed only when a window was wanted but this build cannot show one.
  if (display && !line->Has("headless")) {
    std::cerr << "zuzad: this build has no window; running headless\n";
  }
#endif
  // With --headless given, neither of these notes is printed.
  if (!display && !line->Has("headless")) {
    std::cerr << "zuzad: no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless\n";
  }
  zuzad::HeadlessWindow window(std::cout, clock, options, closing.Descriptor());
  Agent agent(AgentPlatform{files, clock, environment, random, launcher, window});
  window.Attach(agent.host);
  // Load may already reach EndProcess, so the steps below first check Ended().
  agent.host.Load();
  if (const std::string folder = line->Option("accept-to");
      !folder.empty() && !window.AcceptFolderThere()) {
    std::cerr << "zuzad: warning: the folder for incoming files " << folder
              << " is missing: offers are declined until it is made\n";
  }
  if (!window.Ended()) {
    agent.status.SetApplicationInfo("Service Pack", "Incoming files", window.IncomingFiles());
  }
  while (!window.Ended()) window.RunOnce();
  return ShutDown(0, drives.Prefix());
}
