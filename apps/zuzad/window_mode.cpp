#include "window_mode.h"

#include <QApplication>

#include "display_guard.h"
#include "window/app_icon.h"
#include "window/desktop_notifier.h"
#include "window/qt_host_ui.h"

namespace yav::zuzad {

int RunWithWindow(int argc, char** argv, const WindowModeParts& parts) {
  QApplication application(argc, argv);
  // No display name: the toolkit would append it to every caption, and the
  // caption is the agent's status line.
  application.setApplicationName("zuzad");
  application.setDesktopFileName("zuzad");
  application.setWindowIcon(qt::AppIcon());
  qt::QtHostUi window(parts.files, parts.drives, qt::SessionNotifier());
  Agent agent(AgentPlatform{parts.files, parts.clock, parts.environment, parts.random,
                            parts.launcher, window});
  window.Attach(agent.host);
  window.WatchClosingSignals(parts.closingSignals);
  const UnregisterOnExit displayLost(agent.host);
  agent.host.Load();
  if (!window.Ended()) application.exec();
  return 0;
}

}  // namespace yav::zuzad
