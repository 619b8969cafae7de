// The window's display, at start and when it goes away. A display that
// cannot be reached at start would make the toolkit abort; a display lost
// while the window is open makes the toolkit end the process with exit(1),
// which would leave every service registered as running.
#pragma once

#include <string>

#include "host/service_pack.h"

namespace yav::zuzad {

// Why the display named by DISPLAY or WAYLAND_DISPLAY cannot be reached;
// "" when it can (or when this build cannot tell).
std::string UnreachableDisplay();

// While it lives, an exit() of the process, whoever calls it, first
// unregisters the agent's services as the shut-down does.
class UnregisterOnExit {
 public:
  explicit UnregisterOnExit(ServicePack& host);
  ~UnregisterOnExit();
  UnregisterOnExit(const UnregisterOnExit&) = delete;
  UnregisterOnExit& operator=(const UnregisterOnExit&) = delete;
};

}  // namespace yav::zuzad
