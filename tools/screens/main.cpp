// Takes pictures of the agent's window and dialogs for the documentation:
// the agent is started on a node's prefix, then each window is grabbed from
// the screen with the frame and title bar its window manager gave it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <iostream>

#include "host/agent.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_launcher.h"
#include "window/app_icon.h"
#include "window/qt_host_ui.h"

namespace {

// Lets the window manager map, place and decorate what was just shown.
void Settle(int milliseconds = 700) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

void Save(QWidget& widget, const QString& path) {
  Settle();
  const QRect frame = widget.frameGeometry();
  QScreen* screen = widget.screen();
  const QPixmap picture =
      screen ? screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
             : QPixmap();
  if (picture.isNull() || !picture.save(path)) {
    std::cerr << "screens: cannot write " << path.toStdString() << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: yav_screens PREFIX OUTPUT_DIR\n";
    return 2;
  }
  QApplication application(argc, argv);
  application.setApplicationName("zuzad");
  application.setDesktopFileName("zuzad");
  application.setWindowIcon(yav::qt::AppIcon());
  yav::DriveMap drives(argv[1]);
  yav::PosixFileSystem files(drives);
  yav::PosixEnvironment environment(drives, "C:\\YAV");
  yav::SystemClock clock;
  yav::StandardRandom random;
  yav::NullLauncher launcher;
  yav::qt::QtHostUi window(files, drives);
  yav::Agent agent(yav::AgentPlatform{files, clock, environment, random, launcher, window});
  window.Attach(agent.host);
  agent.host.Load();
  const QString out = argv[2];
  Save(window.Window(), out + "/main-window.png");
  agent.host.OnUploadButton();
  if (window.Upload()) Save(*window.Upload(), out + "/upload-dialog.png");
  window.CloseUploadDialog();
  agent.host.xGo(yav::IncomingOffer{"C:\\Out\\Quarterly report for the cluster.txt", "PC2", -1});
  Save(window.Querier(), out + "/incoming-file.png");
  window.HideQuerier();
  agent.host.Unload();
  return 0;
}
