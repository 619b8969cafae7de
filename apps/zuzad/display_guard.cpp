#include "display_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "options.h"

namespace yav::zuzad {

namespace {

std::string UnreachableX(const std::string& display) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error == 0) return "";
  return "cannot open the X display " + display + " (DISPLAY)";
}

std::string UnreachableWayland(const std::string& name) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    const std::string runtime = app::EnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return "cannot find the Wayland display " + name + ": no XDG_RUNTIME_DIR";
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return "the Wayland display's path is too long";
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "cannot reach the Wayland display " + name;
  const bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return reached ? "" : "cannot reach the Wayland display " + name + " (WAYLAND_DISPLAY)";
}

// The one agent whose services an exit unregisters. An exit handler has no
// other way to reach it; it is set only while the window runs.
std::atomic<ServicePack*>& ExitingHost() {
  static std::atomic<ServicePack*> host{nullptr};
  return host;
}

void UnregisterAtExit() {
  ServicePack* host = ExitingHost().exchange(nullptr);
  if (!host || host->Ended()) return;
  host->UnregisterServices();
  std::cerr << "zuzad: the window's display went away; every service was unregistered" << std::endl;
  std::cout.flush();
  // Nothing of the window can be torn down without its display: end here.
  std::_Exit(1);
}

}  // namespace

std::string UnreachableDisplay() {
  const std::string wayland = app::EnvironmentVariable("WAYLAND_DISPLAY");
  const std::string x = app::EnvironmentVariable("DISPLAY");
  // The toolkit takes Wayland first when both are named, and X when Wayland fails.
  if (!wayland.empty() && UnreachableWayland(wayland).empty()) return "";
  if (!x.empty()) return UnreachableX(x);
  return UnreachableWayland(wayland);
}

UnregisterOnExit::UnregisterOnExit(ServicePack& host) {
  static const bool registered = std::atexit(UnregisterAtExit) == 0;
  if (registered) ExitingHost().store(&host);
}

UnregisterOnExit::~UnregisterOnExit() {
  ExitingHost().store(nullptr);
}

}  // namespace yav::zuzad
