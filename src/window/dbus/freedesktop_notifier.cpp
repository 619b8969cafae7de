/*
 * Shows desktop notifications over D-Bus and tracks them by tag. Notify sends its call without
 * waiting and records the tag with its action. The reply later stores the id the service assigned.
 * The ActionInvoked and NotificationClosed slots search the tags by that id, either to run the
 * action or to forget the entry. Withdraw removes a tag and asks the service to close its id. A
 * tag's id stays 0, or keeps its previous value, until the reply arrives.
 */
#include "window/dbus/freedesktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace yav::qt {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kActionKey = "act";
constexpr const char* kClickKey = "default";  // a click on the notification itself

QDBusMessage Call(const char* method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus) : bus_(bus) {
  bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
               SLOT(OnActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(OnClosed(uint, uint)));
}

void FreedesktopNotifier::Notify(const QString& tag, const QString& summary, const QString& body,
                                 const QString& actionLabel, std::function<void()> onAction,
                                 bool lasting) {
  QDBusMessage call = Call("Notify");
  // An unknown tag yields a default Shown with id 0, which requests a new notification; a known id
  // asks the service to replace that notification in place.
  const uint replaces = shown_.value(tag).id;
  // The actions list pairs each key with a label, so a click on the body and the action button
  // both carry the action label. In the last argument, -1 leaves the timeout to the service.
  call << QString("YAV Service Pack") << replaces << QString("yav-service-pack") << summary << body
       << QStringList{kClickKey, actionLabel, kActionKey, actionLabel}
       << QVariantMap{{"desktop-entry", QString("zuzad")}}
       << (lasting ? 0 : -1);  // 0: never expires
  // The tag is stored before the reply comes, so an action or a Withdraw in the meantime already
  // finds it.
  shown_[tag] = Shown{replaces, std::move(onAction)};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, tag](auto* finished) {
    finished->deleteLater();
    const QDBusPendingReply<uint> reply = *finished;
    // If the tag was withdrawn before the reply arrived, the reply's id is dropped and the tag is
    // not stored again.
    if (reply.isError() || !shown_.contains(tag)) return;
    shown_[tag].id = reply.value();
  });
}

void FreedesktopNotifier::Withdraw(const QString& tag) {
  const Shown shown = shown_.take(tag);
  // An id of 0 means the service never reported one, so there is nothing to close.
  if (shown.id == 0) return;
  QDBusMessage call = Call("CloseNotification");
  call << shown.id;
  bus_.asyncCall(call);
}

void FreedesktopNotifier::OnActionInvoked(uint id, const QString& key) {
  // Keys other than the two this notifier sends are ignored.
  if (key != kActionKey && key != kClickKey) return;
  for (auto shown = shown_.begin(); shown != shown_.end(); ++shown) {
    if (shown->id != id || !shown->onAction) continue;
    // The action is copied before it runs, so it can call Notify or Withdraw, which change shown_,
    // without destroying the function that is running.
    const std::function<void()> action = shown->onAction;
    action();
    return;
  }
}

void FreedesktopNotifier::OnClosed(uint id, uint /*reason*/) {
  for (auto shown = shown_.begin(); shown != shown_.end(); ++shown) {
    if (shown->id != id) continue;
    // With the entry gone, a later Withdraw of the tag finds id 0 and sends nothing.
    shown_.erase(shown);
    return;
  }
}

}  // namespace yav::qt
