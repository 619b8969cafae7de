// Notifications through the freedesktop Notifications service on D-Bus
// (org.freedesktop.Notifications): Notify with the action, and the
// service's ActionInvoked and NotificationClosed signals. Calls are
// asynchronous, so a slow or missing service never holds up the window.
#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>

#include "window/desktop_notifier.h"

namespace yav::qt {

class FreedesktopNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT

 public:
  explicit FreedesktopNotifier(const QDBusConnection& bus);

  void Notify(const QString& tag, const QString& summary, const QString& body,
              const QString& actionLabel, std::function<void()> onAction,
              bool lasting = false) override;
  void Withdraw(const QString& tag) override;

 private slots:
  void OnActionInvoked(uint id, const QString& key);
  void OnClosed(uint id, uint reason);

 private:
  struct Shown {
    uint id = 0;
    std::function<void()> onAction;
  };

  QDBusConnection bus_;
  QMap<QString, Shown> shown_;  // tag -> the notification shown for it
};

}  // namespace yav::qt
