// The offer's dialogs as a person uses them: who offers which file, Browse,
// Decline, the questions about an existing file and a missing folder, the
// upload button while FTP is off, Escape and Ctrl+Q.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <deque>

#include "host/agent.h"
#include "support/fakes.h"
#include "support/temp_prefix.h"
#include "window/qt_host_ui.h"

namespace yav {
namespace {

// Steps a person takes, each once the window it needs is there.
class Person {
 public:
  Person() {
    // Every 20 ms the front step runs; a step that returns false is tried again on the next tick,
    // one that returns true is removed and the next is tried at once, so steps run strictly in
    // order.
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      while (!steps_.empty() && steps_.front()()) steps_.pop_front();
      // Polling stops once nothing is left; Then starts it again.
      if (steps_.empty()) poll_.stop();
    });
  }
  void Then(std::function<bool()> step) {
    steps_.push_back(std::move(step));
    poll_.start(20);
  }
  // True once every queued step has returned true, which shows each window a step waited for did
  // appear.
  bool Done() const { return steps_.empty(); }

 private:
  QTimer poll_;
  std::deque<std::function<bool()>> steps_;
};

class OfferDialogsTest : public testing::Test {
 protected:
  OfferDialogsTest() {
    // FileLoc names where each of the node's files lives; the lines below place those files under
    // the prefix's C: drive.
    prefix.WriteHost(prefix.HostC("FileLoc"),
                     "Temporary path=C:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
                     "ZIZU PO Input=C:\\YAV\\PO.POF\r\nZIZU Cluster Nodes=C:\\YAV\\Nodes\r\n"
                     "FTP interface=C:\\YAV\\FTP.POF\r\nZUZAD settings=C:\\YAV\\set.cfg\r\n");
    // Local ID makes this node PC1.
    prefix.WriteHost(prefix.HostC("YAV/STATUS"), "Local ID=PC1\r\nPulse=1000\r\n");
    // FTP is on, so an incoming Query upload is asked about.
    prefix.WriteHost(prefix.HostC("YAV/set.cfg"), "FTP Enabled=1\r\n");
    // a.txt holds five bytes, the size the dialog reports when the offer comes from this node.
    prefix.WriteHost(prefix.HostC("Out/a.txt"), "hello");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    std::filesystem::create_directories(prefix.HostC("In"));
    // The window is attached to the host before Load, so loading runs with the window in place.
    window.Attach(agent.host);
    agent.host.Load();
  }
  ~OfferDialogsTest() override { window.Window().hide(); }

  // An offer of C:\Out\a.txt from a node, answered by the steps given.
  std::string Offered(const std::string& from) {
    std::string source = from;
    // Writes a Query upload entry into the FTP interface file as if that node had sent it.
    agent.interfaces.WriteEntry("C:\\YAV\\FTP.POF",
                                agent.interfaces.AddSource(source, "Query upload, C:\\Out\\a.txt"));
    const std::size_t before = Sent().size();
    // Tick reads the entry and shows the dialog, and the queued steps answer it while Tick runs;
    // so when Tick returns every step must have run, and whatever the node sent is the part of
    // PO.POF added since before.
    agent.host.Tick();
    EXPECT_TRUE(person.Done());
    return Sent().substr(before);
  }
  // PO.POF is where this node writes what it sends to others.
  std::string Sent() { return prefix.ReadHost(prefix.HostC("YAV/PO.POF")); }
  bool QuerierShown() { return window.Querier().isVisible(); }
  // Types a destination and presses OK, once the dialog shows.
  void Answer(const QString& destination) {
    person.Then([this, destination] {
      // Until the dialog shows, the step returns false and is tried again.
      if (!QuerierShown()) return false;
      window.Querier().SetDestination(destination);
      QTest::mouseClick(window.Querier().OkButton(), Qt::LeftButton);
      return true;
    });
  }
  void Decline() {
    person.Then([this] {
      if (!QuerierShown()) return false;
      QTest::mouseClick(window.Querier().DeclineButton(), Qt::LeftButton);
      return true;
    });
  }
  // Presses the button of that text in the message box, once it shows.
  void Press(const QString& button) {
    person.Then([button] {
      // The active modal widget is the open message box when there is one; otherwise the step
      // waits.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return false;
      for (QAbstractButton* candidate : box->buttons()) {
        // Mnemonic ampersands are removed, so a button reading "&Yes" matches "Yes".
        if (candidate->text().remove('&') != button) continue;
        candidate->click();
        return true;
      }
      ADD_FAILURE() << "no button " << button.toStdString();
      // A missing button is recorded as a failure, and returning true still removes the step so
      // the queue moves on.
      return true;
    });
  }

  test::TempPrefix prefix;
  test::FakeLauncher launcher;
  test::FakeRandom random;
  qt::QtHostUi window{prefix.Files(), prefix.Drives()};
  // Declared after window, which the agent gets as its UI, since members are built in the order
  // they are declared.
  Agent agent{AgentPlatform{prefix.Files(), prefix.Time(), prefix.Env(), random, launcher, window}};
  Person person;
};

TEST_F(OfferDialogsTest, TheDialogShowsWhoOffersWhatAndDeclineTellsTheSender) {
  // Offered by this node itself, so the size is known here.
  person.Then([this] {
    if (!QuerierShown()) return false;
    const QString who = window.Querier().SenderLabel()->text();
    EXPECT_TRUE(who.contains("PC1 offers")) << who.toStdString();
    EXPECT_TRUE(who.contains("5 bytes")) << who.toStdString();
    EXPECT_EQ(window.Querier().OfferedBox()->text(), "C:\\Out\\a.txt");
    EXPECT_TRUE(window.Querier().BrowseButton()->isVisible());
    return true;
  });
  // The Decline step is queued after the check above, so it runs once the check has seen the
  // dialog.
  Decline();
  const std::string sent = Offered("PC1");
  EXPECT_NE(sent.find("SENDTO [PC1] FTP:Download declined, declined at the receiving node, "
                      "C:\\Out\\a.txt"),
            std::string::npos)
      << sent;
  // A declined offer sends no destination line.
  EXPECT_EQ(sent.find("Download destination"), std::string::npos);

  // From another node the size is not known; Escape declines too.
  person.Then([this] {
    if (!QuerierShown()) return false;
    // From another node the label names only the sender, with no size.
    EXPECT_EQ(window.Querier().SenderLabel()->text(), "PC3 offers this file:");
    QTest::keyClick(&window.Querier(), Qt::Key_Escape);
    return true;
  });
  EXPECT_NE(Offered("PC3").find("SENDTO [PC3] FTP:Download declined"), std::string::npos);
}

TEST_F(OfferDialogsTest, BrowseChoosesAFolderAndTheFileGoesIntoIt) {
  QString startedAt;
  // Replaces the folder chooser, so no real file dialog opens; it records the folder it was
  // started from and answers with the prefix's C:\In.
  window.chooseFolder = [&](QWidget*, const QString& start) {
    startedAt = start;
    return QString::fromStdString(prefix.HostC("In"));
  };
  person.Then([this] {
    if (!QuerierShown()) return false;
    QTest::mouseClick(window.Querier().BrowseButton(), Qt::LeftButton);
    // The host folder comes back as a C: path with a trailing backslash.
    EXPECT_EQ(window.Querier().Destination(), "C:\\In\\");
    QTest::mouseClick(window.Querier().OkButton(), Qt::LeftButton);
    return true;
  });
  const std::string sent = Offered("PC3");
  // The offered file's name is appended to the chosen folder.
  EXPECT_NE(sent.find("SENDTO [PC3] FTP:Download destination, C:\\In\\a.txt"), std::string::npos)
      << sent;
  EXPECT_FALSE(startedAt.isEmpty());
}

TEST_F(OfferDialogsTest, AnExistingFileIsReplacedKeptOrTheQuestionComesBack) {
  prefix.WriteHost(prefix.HostC("In/a.txt"), "already here");
  // Each row holds the button pressed in the existing-file question and text the sent line must
  // contain; Keep both picks a numbered name beside the existing file.
  struct Row {
    const char* pressed;
    const char* sent;
  } rows[] = {
      {"Keep both", "Download destination, C:\\In\\a (2).txt"},
      {"Replace", "Download destination, C:\\In\\a.txt"},
      {"Cancel", "Download declined"},  // back in the dialog, then Decline
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pressed);
    prefix.Time().Advance(std::int64_t{700} * 1000000000);  // earlier answers have arrived
    Answer("C:\\In");
    Press(row.pressed);
    // Cancel goes back to the still-open dialog, so a Decline step has to follow.
    if (std::string(row.pressed) == "Cancel") Decline();
    const std::string sent = Offered("PC3");
    EXPECT_NE(sent.find(row.sent), std::string::npos) << sent;
    // Whichever button is pressed, the existing file is left as it was.
    EXPECT_EQ(prefix.ReadHost(prefix.HostC("In/a.txt")), "already here");
  }
}

TEST_F(OfferDialogsTest, AMissingFolderIsMadeOnlyWhenThePersonSaysSo) {
  // No sends the person back to the dialog without making the folder; the second answer's Yes
  // makes it.
  Answer("C:\\New\\Place\\");
  Press("No");
  Answer("C:\\New\\Place\\");
  Press("Yes");
  const std::string sent = Offered("PC3");
  EXPECT_NE(sent.find("Download destination, C:\\New\\Place\\a.txt"), std::string::npos) << sent;
  EXPECT_TRUE(std::filesystem::is_directory(prefix.HostC("New/Place")));
  // The message label also tells where the file will go.
  EXPECT_NE(window.Window().MessageLabel()->FullText().indexOf("C:\\New\\Place\\a.txt"), -1);
}

TEST_F(OfferDialogsTest, TheNodesOwnFilesAreNoDestination) {
  // Kept, to show the node's own file is unchanged after being named as a destination.
  const std::string status = prefix.ReadHost(prefix.HostC("YAV/STATUS"));
  Answer("C:\\YAV\\STATUS");
  person.Then([this] {
    if (!QuerierShown()) return false;  // asked again, told why
    EXPECT_NE(window.Window().MessageLabel()->FullText().indexOf("own"), -1);
    return true;
  });
  Decline();
  EXPECT_EQ(Offered("PC3").find("Download destination"), std::string::npos);
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/STATUS")), status);
}

TEST_F(OfferDialogsTest, UploadNeedsFtpAndAFile) {
  // PC2 is the only other node, so row 0 of the node list is PC2.
  prefix.WriteHost(prefix.HostC("YAV/Nodes/PC2"), "");
  EXPECT_EQ(window.Window().NodeLabel()->text(), "Node: PC1");
  QPushButton* upload = window.Window().UploadButton();
  EXPECT_TRUE(upload->isEnabled());
  // Turning FTP off disables Upload and says why in its tooltip.
  window.Window().Box(Check::kFtp)->click();  // FTP off
  EXPECT_FALSE(upload->isEnabled());
  EXPECT_TRUE(upload->toolTip().contains("FTP is off")) << upload->toolTip().toStdString();
  window.Window().Box(Check::kFtp)->click();  // on again
  ASSERT_TRUE(upload->isEnabled());

  QTest::mouseClick(upload, Qt::LeftButton);
  qt::UploadDialog* dialog = window.Upload();
  ASSERT_TRUE(dialog);
  dialog->NodeList()->setCurrentRow(0);
  // A folder, an empty box and another folder are each refused with a message box that OK closes;
  // nothing is offered and Upload stays enabled.
  for (const char* chosen : {"C:\\", "", "C:\\Out"}) {
    SCOPED_TRACE(chosen);
    dialog->SelFile()->setText(chosen);
    // The press is queued before the click, since the box appears while the click is handled.
    Press("OK");
    QTest::mouseClick(dialog->UploadButton(), Qt::LeftButton);
    EXPECT_TRUE(person.Done());
    EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/PO.POF")).find("Query upload"), std::string::npos);
    EXPECT_TRUE(upload->isEnabled());
  }
  dialog->SelFile()->setText("C:\\Out\\a.txt");
  QTest::mouseClick(dialog->UploadButton(), Qt::LeftButton);
  EXPECT_NE(Sent().find("SENDTO [PC2] FTP:Query upload, C:\\Out\\a.txt"), std::string::npos);
  // After the offer, Upload stays disabled until PC2 answers.
  EXPECT_FALSE(upload->isEnabled());
  EXPECT_TRUE(upload->toolTip().contains("Waiting for PC2")) << upload->toolTip().toStdString();

  // PC2 declines: the person is told and Upload comes back.
  std::string source = "PC2";
  // PC2's answer comes in through the FTP interface file and is handled on the next Tick.
  agent.interfaces.WriteEntry(
      "C:\\YAV\\FTP.POF",
      agent.interfaces.AddSource(source, "Download declined, no room, C:\\Out\\a.txt"));
  agent.host.Tick();
  EXPECT_TRUE(upload->isEnabled());
  EXPECT_NE(
      window.Window().MessageLabel()->FullText().indexOf("PC2 declined C:\\Out\\a.txt: no room"),
      -1)
      << window.Window().MessageLabel()->FullText().toStdString();
}

TEST_F(OfferDialogsTest, EscapeClosesTheUploadDialogAndCtrlQClosesTheAgent) {
  window.Window().show();
  QTest::mouseClick(window.Window().UploadButton(), Qt::LeftButton);
  // QPointer becomes null once the dialog is deleted.
  QPointer<qt::UploadDialog> dialog = window.Upload();
  ASSERT_TRUE(dialog);
  dialog->activateWindow();
  QApplication::setActiveWindow(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  // Escape closes the dialog, but its deletion is deferred; deferred deletes are flushed before
  // the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(dialog);

  QApplication::setActiveWindow(&window.Window());
  QTest::keyClick(&window.Window(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(agent.host.Ended());
  // Once the agent has ended, STATUS no longer says running=Yes.
  EXPECT_EQ(prefix.ReadHost(prefix.HostC("YAV/STATUS")).find("running=Yes"), std::string::npos)
      << prefix.ReadHost(prefix.HostC("YAV/STATUS"));
}

}  // namespace
}  // namespace yav
