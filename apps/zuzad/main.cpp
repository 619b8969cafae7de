// zuzad: the YAV Service Pack agent.
#include <cstdlib>
#include <iostream>

#include "headless_window.h"
#ifdef YAV_HAVE_GUI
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

constexpr const char* kUsage = R"(usage: zuzad [--prefix DIR] [--headless] [--korvane-answer yes|no]
             [--accept-to DIR] [--run-path CLUSTERDIR]

The YAV Service Pack agent of one cluster node. With a display (DISPLAY or
WAYLAND_DISPLAY) and a build with Qt 6 it opens its window; otherwise, or
with --headless, each new caption is printed as a status line. Closing the
window, SIGTERM or SIGINT closes the agent (every service is unregistered)
with exit status 0.

  --prefix DIR            the node's prefix (default $YAV_PREFIX, else ~/.yav)
  --korvane-answer yes    answer the Korvane question Yes (default No)
  --accept-to DIR         accept incoming files into DIR (cluster or host
                          form); without it they are declined
  --run-path CLUSTERDIR   the directory every module sees as the
                          executable's (default: zuzad's own)
  --version, --help
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace yav;
  std::string error;
  const auto line = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!line || !line->positional.empty()) {
    std::cerr << "zuzad: " << (line ? "unexpected argument " + line->positional[0] : error) << "\n"
              << kUsage;
    return 2;
  }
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
    std::cerr << "zuzad: --korvane-answer takes yes or no\n";
    return 2;
  }
  DriveMap drives(ChoosePrefix(line->Option("prefix"), app::EnvironmentVariable("YAV_PREFIX"),
                               app::EnvironmentVariable("HOME")));
  zuzad::HeadlessOptions options{answer == "yes", line->Option("accept-to")};
  if (!options.acceptTo.empty() && !DriveLetterOf(options.acceptTo)) {
    options.acceptTo = drives.ToCluster(options.acceptTo).value_or(options.acceptTo);
  }
  PosixFileSystem files(drives);
  PosixEnvironment environment(drives, line->Option("run-path"));
  app::WarnAboutFileSystems(drives.Prefix(), line->Option("run-path"), "zuzad", std::cerr);
  SystemClock clock;
  StandardRandom random;
  PosixLauncher launcher(drives);
  app::StopSignal closing;
  const bool display = !app::EnvironmentVariable("DISPLAY").empty() ||
                       !app::EnvironmentVariable("WAYLAND_DISPLAY").empty();
#ifdef YAV_HAVE_GUI
  if (display && !line->Has("headless")) {
    return zuzad::RunWithWindow(argc, argv,
                                zuzad::WindowModeParts{files, drives, clock, environment, random,
                                                       launcher, closing.Descriptor()});
  }
#else
  if (display && !line->Has("headless")) {
    std::cerr << "zuzad: this build has no window; running headless\n";
  }
#endif
  zuzad::HeadlessWindow window(std::cout, clock, options, closing.Descriptor());
  Agent agent(AgentPlatform{files, clock, environment, random, launcher, window});
  window.Attach(agent.host);
  agent.host.Load();
  while (!window.Ended()) window.RunOnce();
  return 0;
}
