// Takes pictures of the agent's window and dialogs for the documentation:
// the agent is started on a node's prefix, then each window is grabbed.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <iostream>

#include "host/agent.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_launcher.h"
#include "window/qt_host_ui.h"

namespace {

void Save(QWidget& widget, const QString& path) {
  widget.adjustSize();
  QApplication::processEvents();
  if (!widget.grab().save(path))
    std::cerr << "screens: cannot write " << path.toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: yav_screens PREFIX OUTPUT_DIR\n";
    return 2;
  }
  QApplication application(argc, argv);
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
  agent.host.xGo("C:\\Out\\report.txt");
  Save(window.Querier(), out + "/incoming-file.png");
  window.HideQuerier();
  agent.host.Unload();
  return 0;
}
