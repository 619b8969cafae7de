// One agent: every module wired by reference in start-up order over the
// platform it is given. Two agents can live in one process.
#pragma once

#include "databank/databank.h"
#include "files/interface_files.h"
#include "host/host_ui.h"
#include "host/service_pack.h"
#include "logs/activity_log.h"
#include "messaging/console_messaging.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/program_launcher.h"
#include "platform/random.h"
#include "status/status_registry.h"
#include "tavo/tavo.h"

namespace yav {

// Holds only references, so every platform object it names must outlive this struct; it does not
// own or copy them.
struct AgentPlatform {
  FileSystem& files;
  Clock& clock;
  const Environment& environment;
  Random& random;
  ProgramLauncher& launcher;
  HostUi& ui;
};

class Agent {
 public:
  // Members are built in their declaration order below, not the order of this list, so each module
  // handed to a later one (log to data, data to status, status to interfaces, and on to host) is
  // already constructed; reordering the declarations would pass references to members not yet
  // built.
  explicit Agent(const AgentPlatform& platform)
      : log(platform.files, platform.clock, platform.environment),
        data(platform.files, log, platform.clock, platform.environment),
        status(data, log, platform.files, platform.clock, platform.environment, platform.launcher,
               platform.ui),
        interfaces(platform.files, log, platform.clock, platform.environment, platform.random, data,
                   status),
        messaging(data, interfaces, status, log, platform.environment),
        tavo(data, interfaces, messaging, status, log, platform.files),
        host(HostModules{platform.files, platform.environment, platform.launcher, data, status,
                         interfaces, messaging, tavo, platform.clock},
             platform.ui) {}

  // Destroyed in reverse order: host first, log last, so no module outlives one it was given.
  ActivityLog log;
  Databank data;
  StatusRegistry status;
  InterfaceFiles interfaces;
  ConsoleMessaging messaging;
  Tavo tavo;
  ServicePack host;
};

}  // namespace yav
