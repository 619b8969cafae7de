// Desktop notifications spoken over a real D-Bus: a private bus daemon and a
// stand-in for the desktop's notification service on it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>
#include <filesystem>
#include <mutex>

#include "support/child_process.h"
#include "support/host_files.h"
#include "window/dbus/freedesktop_notifier.h"

namespace yav {
namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// The desktop's side: answers Notify with ids from 7 on, records every call.
class NotificationService : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // The mutex guards calls_ and nextId_, shared between handleMessage and Calls(), which the
    // test polls while messages arrive.
    const std::lock_guard lock(mutex_);
    calls_.push_back(message);
    if (message.member() == "Notify") {
      // A replacement keeps the id it replaces, as the protocol has it.
      const uint replaces = message.arguments().value(1).toUInt();
      // Worked case: a first Notify with replaces 0 gets 7 and moves nextId_ to 8; a later Notify
      // with replaces 7 gets 7 back and leaves nextId_ at 8.
      connection.send(message.createReply(QVariant::fromValue(replaces ? replaces : nextId_++)));
    } else {
      // Any other member, such as CloseNotification, gets an empty reply, so a caller that waits
      // for an answer gets one.
      connection.send(message.createReply());
    }
    // Every message at this path is taken as handled.
    return true;
  }
  // Returns a copy, so the caller can index it while new calls keep being recorded.
  std::vector<QDBusMessage> Calls() {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<QDBusMessage> calls_;
  // Ids start at 7, so an id the service gave cannot be mistaken for zero, the "replaces nothing"
  // value.
  uint nextId_ = 7;
};

class NotificationsTest : public testing::Test {
 protected:
  NotificationsTest() {
    // Starts a private session bus whose socket lives in the test's own directory and logs to
    // daemon.out, so the desktop's own bus is never touched.
    daemon = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                 "--address=unix:path=" + dir + "/bus"},
        dir + "/daemon.out");
    // If dbus-daemon is missing, the socket never appears and the test body skips on that.
    test::WaitUntil([this] { return std::filesystem::exists(dir + "/bus"); }, 20);
  }
  ~NotificationsTest() override {
    // Named connections are dropped before the daemon is stopped; the directory holding the socket
    // is removed last.
    QDBusConnection::disconnectFromBus("desktop");
    QDBusConnection::disconnectFromBus("agent");
    daemon.reset();
    std::filesystem::remove_all(dir);
  }
  QString Address() const { return QString::fromStdString("unix:path=" + dir + "/bus"); }

  // Members are initialized before the constructor body runs, so dir is set when the bus address
  // is built from it.
  std::string dir = test::MakeTempDirectory("notifications");
  std::unique_ptr<test::ChildProcess> daemon;
};

TEST_F(NotificationsTest, NotifyCarriesTheActionAndTheServiceCanInvokeIt) {
  if (!std::filesystem::exists(dir + "/bus")) GTEST_SKIP() << "no dbus-daemon";
  QDBusConnection desktop = QDBusConnection::connectToBus(Address(), "desktop");
  ASSERT_TRUE(desktop.isConnected()) << "no dbus-daemon";
  NotificationService service;
  ASSERT_TRUE(desktop.registerService(kInterface));
  ASSERT_TRUE(desktop.registerVirtualObject(kPath, &service));
  QDBusConnection agent = QDBusConnection::connectToBus(Address(), "agent");
  // The notifier uses its own connection, so its calls cross the daemon as a real client's would.
  qt::FreedesktopNotifier notifier(agent);

  int chosen = 0;
  notifier.Notify("incoming", "Incoming file", "C:\\a.txt is offered", "Choose destination",
                  [&chosen] { ++chosen; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.Calls().size() == 1; }, 10000));
  const QList<QVariant> notify = service.Calls()[0].arguments();
  // Notify carries eight arguments; index 1 is the id to replace, 3 the summary and 5 the list of
  // actions.
  ASSERT_EQ(notify.size(), 8);
  EXPECT_EQ(notify[1].toUInt(), 0u);  // replaces nothing
  EXPECT_EQ(notify[3].toString(), "Incoming file");
  EXPECT_TRUE(notify[5].toStringList().contains("Choose destination"));

  // Another notification's action, then this one's.
  for (uint id : {99u, 7u}) {
    // ActionInvoked is sent as a signal from the desktop's connection; id 99 was never given out,
    // so only the signal for 7 may reach the callback.
    QDBusMessage invoked = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
    invoked << id << QString("act");
    desktop.send(invoked);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return chosen > 0; }, 10000));
  // A short extra wait gives a second delivery time to show up, so chosen must still be exactly 1.
  QTest::qWait(100);
  EXPECT_EQ(chosen, 1);

  // The same tag again: the notifier passes 7, the id it got for that tag, as the one to replace.
  notifier.Notify("incoming", "Incoming file", "C:\\b.txt is offered", "Choose destination", {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.Calls().size() == 2; }, 10000));
  EXPECT_EQ(service.Calls()[1].arguments()[1].toUInt(), 7u);  // replaces the first
  notifier.Withdraw("incoming");
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.Calls().size() == 3; }, 10000));
  EXPECT_EQ(service.Calls()[2].member(), "CloseNotification");
  EXPECT_EQ(service.Calls()[2].arguments()[0].toUInt(), 7u);
  // The service is a local registered by pointer, so it is unregistered before it goes out of
  // scope.
  desktop.unregisterObject(kPath);
}

}  // namespace
}  // namespace yav
