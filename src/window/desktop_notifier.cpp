/*
 * Returns the D-Bus notifier when the build has D-Bus support and the session bus is connected.
 * Otherwise it returns null, and callers skip notifications.
 */
#include "window/desktop_notifier.h"

#ifdef YAV_HAVE_DBUS
#include <QDBusConnection>

#include "window/dbus/freedesktop_notifier.h"
#endif

namespace yav::qt {

std::unique_ptr<DesktopNotifier> SessionNotifier() {
#ifdef YAV_HAVE_DBUS
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) return std::make_unique<FreedesktopNotifier>(bus);
#endif
  return nullptr;
}

}  // namespace yav::qt
