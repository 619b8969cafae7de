// zuzad with its desktop window (only in builds with Qt 6).
#pragma once

#include "host/agent.h"
#include "platform/drive_map.h"

namespace yav::zuzad {

struct WindowModeParts {
  FileSystem& files;
  const DriveMap& drives;
  Clock& clock;
  const Environment& environment;
  Random& random;
  ProgramLauncher& launcher;
  int closingSignals;
};

int RunWithWindow(int argc, char** argv, const WindowModeParts& parts);

}  // namespace yav::zuzad
