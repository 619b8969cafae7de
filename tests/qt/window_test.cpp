// The real widgets driven as a user drives them: clicks, double clicks,
// typing, a drop, and the message boxes answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "host/agent.h"
#include "support/fakes.h"
#include "support/temp_prefix.h"
#include "window/qt_host_ui.h"

namespace yav {
namespace {

using testing::ElementsAre;

class WindowTest : public testing::Test {
 protected:
  WindowTest() {
    prefix.WriteHost(prefix.HostC("FileLoc"),
                     "Temporary path=C:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
                     "ZIZU PO Input=C:\\YAV\\PO.POF\r\nZIZU Cluster Nodes=C:\\YAV\\Nodes\r\n"
                     "FTP interface=C:\\YAV\\FTP.POF\r\nZUZAD settings=C:\\YAV\\set.cfg\r\n");
    prefix.WriteHost(prefix.HostC("YAV/STATUS"), "Local ID=PC1\r\nPulse=1000\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    window.Attach(agent.host);
  }
  ~WindowTest() override { window.Window().hide(); }

  std::string Read(const std::string& path) { return prefix.ReadHost(prefix.HostC(path)); }
  std::string Setting(const char* key) { return agent.data.Query("C:\\YAV\\set.cfg", key); }
  // Answers the next message box with the given button once it shows.
  void AnswerNextBox(QMessageBox::StandardButton button) {
    QTimer::singleShot(50, [button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box) box->button(button)->click();
    });
  }

  test::TempPrefix prefix;
  test::FakeLauncher launcher;
  test::FakeRandom random;
  qt::QtHostUi window{prefix.Files(), prefix.Drives()};
  Agent agent{AgentPlatform{prefix.Files(), prefix.Time(), prefix.Env(), random, launcher, window}};
};

TEST_F(WindowTest, ClickingAServiceBoxStoresItAtOnce) {
  agent.host.Load();
  QTest::mouseClick(window.Window().Box(Check::kOpen), Qt::LeftButton);
  EXPECT_EQ(window.CheckState(Check::kOpen), 1);
  EXPECT_EQ(Setting("OPEN Enabled"), "1");
  QTest::mouseClick(window.Window().Box(Check::kOpen), Qt::LeftButton);
  EXPECT_EQ(Setting("OPEN Enabled"), "0");
}

TEST_F(WindowTest, RestoredGreyStateShowsGreyAndAClickTurnsItOn) {
  prefix.WriteHost(prefix.HostC("YAV/set.cfg"), "WRITE Enabled=2\r\n");
  agent.host.Load();
  EXPECT_EQ(window.Window().Box(Check::kWrite)->checkState(), Qt::PartiallyChecked);
  QTest::mouseClick(window.Window().Box(Check::kWrite), Qt::LeftButton);
  EXPECT_EQ(window.Window().Box(Check::kWrite)->checkState(), Qt::Checked);
  EXPECT_EQ(Setting("WRITE Enabled"), "1");
}

TEST_F(WindowTest, CdSupportWithoutKorvaneAsksAndNoSwitchesItOff) {
  agent.host.Load();
  AnswerNextBox(QMessageBox::No);
  QTest::mouseClick(window.Window().Box(Check::kCdSupport), Qt::LeftButton);
  EXPECT_EQ(window.CheckState(Check::kCdSupport), 0);
  EXPECT_EQ(Setting("CD support Enabled"), "0");
}

TEST_F(WindowTest, CaptionFollowsTheTickButNotDuringTheUpdate) {
  agent.host.Load();
  EXPECT_EQ(window.Window().windowTitle(), "YAV Service Pack v119d");
  window.SetCaption("Updating info: CALC");
  agent.host.Tick();
  EXPECT_EQ(window.Window().windowTitle(), "Updating info: CALC");
  window.SetCaption("something else");
  agent.host.Tick();
  EXPECT_EQ(window.Window().windowTitle(), "YAV Service Pack v119d");
}

TEST_F(WindowTest, UploadDialogListsNodesAndChoosesFiles) {
  for (const char* name : {"PC1", "PC2", "0.0.0.0", "YAVCREATE.DIR"}) {
    prefix.WriteHost(prefix.HostC(std::string("YAV/Nodes/") + name), "");
  }
  prefix.WriteHost(prefix.HostC("a.txt"), "x");
  prefix.WriteHost(prefix.HostC("DATA/a.txt"), "x");
  agent.host.Load();
  QTest::mouseClick(window.Window().UploadButton(), Qt::LeftButton);
  qt::UploadDialog* dialog = window.Upload();
  ASSERT_TRUE(dialog);
  QStringList nodes;
  for (int i = 0; i < dialog->NodeList()->count(); ++i)
    nodes << dialog->NodeList()->item(i)->text();
  EXPECT_EQ(nodes, (QStringList{"PC1", "PC2"}));

  dialog->Drives()->setCurrentText("c:");
  dialog->ShowDirectory("C:\\");
  auto files = dialog->Files()->findItems("a.txt", Qt::MatchExactly);
  ASSERT_EQ(files.size(), 1);
  emit dialog->Files()->itemDoubleClicked(files[0]);
  EXPECT_EQ(dialog->SelFile()->text(), "C:\\a.txt");
  auto dirs = dialog->Dirs()->findItems("DATA", Qt::MatchExactly);
  ASSERT_EQ(dirs.size(), 1);
  emit dialog->Dirs()->itemDoubleClicked(dirs[0]);
  EXPECT_EQ(dialog->DirsPath(), "C:\\DATA");
  files = dialog->Files()->findItems("a.txt", Qt::MatchExactly);
  ASSERT_EQ(files.size(), 1);
  emit dialog->Files()->itemDoubleClicked(files[0]);
  EXPECT_EQ(dialog->SelFile()->text(), "C:\\DATA\\a.txt");
}

TEST_F(WindowTest, DroppedFileFillsTheFileBox) {
  prefix.WriteHost(prefix.HostC("drop me.txt"), "x");
  agent.host.Load();
  QTest::mouseClick(window.Window().UploadButton(), Qt::LeftButton);
  qt::UploadDialog* dialog = window.Upload();
  ASSERT_TRUE(dialog);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(prefix.HostC("drop me.txt")))});
  QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog->SelFile(), &enter);
  QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog->SelFile(), &drop);
  EXPECT_EQ(dialog->SelFile()->text(), "C:\\drop me.txt");
}

TEST_F(WindowTest, UploadSendsTheOfferDisablesTheButtonAndCloses) {
  prefix.WriteHost(prefix.HostC("YAV/Nodes/PC2"), "");
  agent.host.Load();
  QTest::mouseClick(window.Window().UploadButton(), Qt::LeftButton);
  qt::UploadDialog* dialog = window.Upload();
  ASSERT_TRUE(dialog);
  dialog->NodeList()->setCurrentRow(0);
  dialog->SelFile()->setText("C:\\a.txt");
  QTest::mouseClick(dialog->UploadButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.Window().UploadButton()->isEnabled());
  EXPECT_FALSE(window.Upload());
  EXPECT_NE(Read("YAV/PO.POF").find("SENDTO [PC2] FTP:Query upload, C:\\a.txt"), std::string::npos);
}

TEST_F(WindowTest, IncomingFileAsksAndOkSendsTheTypedDestination) {
  agent.host.Load();
  window.SetCheckState(Check::kFtp, 1);
  std::string source = "PC3";
  agent.interfaces.WriteEntry("C:\\YAV\\FTP.POF",
                              agent.interfaces.AddSource(source, "Query upload, C:\\a.txt"));
  QTimer::singleShot(50, [this] {
    qt::QuerierDialog& querier = window.Querier();
    EXPECT_TRUE(querier.isVisible());
    EXPECT_EQ(querier.windowTitle(), "Incoming file");
    EXPECT_EQ(querier.OfferedBox()->text(), "C:\\a.txt");
    querier.DestinationBox()->clear();
    QTest::keyClicks(querier.DestinationBox(), "D:\\in\\a.txt");
    QTest::mouseClick(querier.OkButton(), Qt::LeftButton);
  });
  agent.host.Tick();
  EXPECT_FALSE(window.Querier().isVisible());
  EXPECT_NE(Read("YAV/PO.POF").find("SENDTO [PC3] FTP:Download destination, D:\\in\\a.txt"),
            std::string::npos);
}

}  // namespace
}  // namespace yav
