#include "window_mode.h"

#include <QApplication>

#include "window/qt_host_ui.h"

namespace yav::zuzad {

int RunWithWindow(int argc, char** argv, const WindowModeParts& parts) {
  QApplication application(argc, argv);
  application.setApplicationName("zuzad");
  application.setApplicationDisplayName("YAV Service Pack");
  qt::QtHostUi window(parts.files, parts.drives);
  Agent agent(AgentPlatform{parts.files, parts.clock, parts.environment, parts.random,
                            parts.launcher, window});
  window.Attach(agent.host);
  window.WatchClosingSignals(parts.closingSignals);
  agent.host.Load();
  if (!window.Ended()) application.exec();
  return 0;
}

}  // namespace yav::zuzad
