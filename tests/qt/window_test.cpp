// The real widgets driven as a user drives them: clicks, double clicks,
// typing, a drop, and the message boxes answered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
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
  // Load is left to each test, so it can change files first.
  WindowTest() {
    prefix.WriteHost(prefix.HostC("FileLoc"),
                     "Temporary path=C:\\Temp\r\nSTATUS=C:\\YAV\\STATUS\r\n"
                     "ZIZU PO Input=C:\\YAV\\PO.POF\r\nZIZU Cluster Nodes=C:\\YAV\\Nodes\r\n"
                     "FTP interface=C:\\YAV\\FTP.POF\r\nZUZAD settings=C:\\YAV\\set.cfg\r\n");
    prefix.WriteHost(prefix.HostC("YAV/STATUS"), "Local ID=PC1\r\nPulse=1000\r\n");
    prefix.WriteHost(prefix.HostC("YAV/set.cfg"), "FTP Enabled=1\r\n");
    std::filesystem::create_directories(prefix.HostC("Temp"));
    window.Attach(agent.host);
  }
  ~WindowTest() override { window.Window().hide(); }

  // Reads a file by its path under the prefix's C: drive.
  std::string Read(const std::string& path) { return prefix.ReadHost(prefix.HostC(path)); }
  // Reads a key from set.cfg through the agent's data, as the program stores it.
  std::string Setting(const char* key) { return agent.data.Query("C:\\YAV\\set.cfg", key); }
  // Answers the next message box with the given button once it shows.
  // However long the program takes to ask, the answer waits for the box.
  void AnswerNextBox(QMessageBox::StandardButton button) {
    // The timer lives on the heap and deletes itself after clicking, so it outlives this call; it
    // polls every 20 ms until a modal message box is active.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [button, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // Stopped before the click, so it cannot fire again while the click is handled.
      poll->stop();
      poll->deleteLater();
      box->button(button)->click();
    });
    poll->start(20);
  }

  // Shows a window and gives it the keyboard.
  static void Activate(QWidget* widget) {
    widget->show();
    widget->activateWindow();
    QApplication::setActiveWindow(widget);
    // Waits until the window really is active, so keys sent next reach it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(widget));
  }
  // A key pressed where the keyboard focus is.
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    // Falls back to the active window when no widget has focus.
    if (!target) target = QApplication::activeWindow();
    ASSERT_TRUE(target);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  static void DoubleClick(QListWidget* list, QListWidgetItem* item) {
    const QPoint at = list->visualItemRect(item).center();
    // A single click first makes the row current; the double click at the same point then acts on
    // it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  static QString Focused() {
    QWidget* focus = QApplication::focusWidget();
    // Focus is compared by object name; an empty string means no widget has focus.
    return focus ? focus->objectName() : QString();
  }
  // Presses Down in the focused list until the named row is current.
  static void KeyDownTo(const QString& text) {
    auto* list = qobject_cast<QListWidget*>(QApplication::focusWidget());
    ASSERT_TRUE(list);
    // At most count + 1 checks with a Down between them: for 3 rows, i runs 0 to 3, enough to
    // reach the last row from the first, so a missing row ends in FAIL instead of looping.
    for (int i = 0; i <= list->count(); ++i) {
      if (list->currentItem() && list->currentItem()->text() == text) return;
      Key(Qt::Key_Down);
    }
    FAIL() << "no row " << text.toStdString();
  }
  // Presses the key in the next message box once it shows.
  // Gives a flag set once the key was pressed.
  std::shared_ptr<bool> KeyInNextBox(int key) {
    auto pressed = std::make_shared<bool>(false);
    // Parented to the main window, so it is destroyed with it even if no box ever shows; the
    // shared flag outlives the timer, so the caller can keep polling it.
    auto* poll = new QTimer(&window.Window());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, key, pressed] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QTest::keyClick(box, static_cast<Qt::Key>(key));
      *pressed = true;
      poll->deleteLater();
    });
    poll->start(20);
    return pressed;
  }
  // A mnemonic clicks its button a moment later, as a click would look.
  static void Mnemonic(int key, const std::function<bool()>& done) {
    Key(key, Qt::AltModifier);
    // The Alt+key acts a moment later, so the caller's condition is polled for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor(done, 5000));
  }
  qt::UploadDialog* OpenUploadDialogByKeyboard() {
    Activate(&window.Window());
    // Opens the upload dialog with Alt+U from the active main window, then gives the dialog the
    // keyboard.
    Mnemonic(Qt::Key_U, [this] { return window.Upload() != nullptr; });
    qt::UploadDialog* dialog = window.Upload();
    if (dialog) Activate(dialog);
    return dialog;
  }
  static void DeleteClosed() {
    // Pending events run first, so a close can post its deletion, which is then carried out.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Everything this node has sent so far.
  std::string Offers() { return Read("YAV/PO.POF"); }

  test::TempPrefix prefix;
  test::FakeLauncher launcher;
  test::FakeRandom random;
  qt::QtHostUi window{prefix.Files(), prefix.Drives()};
  Agent agent{AgentPlatform{prefix.Files(), prefix.Time(), prefix.Env(), random, launcher, window}};
};

TEST_F(WindowTest, ClickingAServiceBoxStoresItAtOnce) {
  agent.host.Load();
  QTest::mouseClick(window.Window().Box(Check::kOpen), Qt::LeftButton);
  // A click moves the box to 1 and stores "1" at once, without any further Tick or Save.
  EXPECT_EQ(window.CheckState(Check::kOpen), 1);
  EXPECT_EQ(Setting("OPEN Enabled"), "1");
  QTest::mouseClick(window.Window().Box(Check::kOpen), Qt::LeftButton);
  EXPECT_EQ(Setting("OPEN Enabled"), "0");
}

TEST_F(WindowTest, RestoredGreyStateShowsGreyAndAClickTurnsItOn) {
  prefix.WriteHost(prefix.HostC("YAV/set.cfg"), "WRITE Enabled=2\r\n");
  agent.host.Load();
  // A stored 2 loads as the grey, partly checked state; one click moves it to checked and stores
  // 1.
  EXPECT_EQ(window.Window().Box(Check::kWrite)->checkState(), Qt::PartiallyChecked);
  QTest::mouseClick(window.Window().Box(Check::kWrite), Qt::LeftButton);
  EXPECT_EQ(window.Window().Box(Check::kWrite)->checkState(), Qt::Checked);
  EXPECT_EQ(Setting("WRITE Enabled"), "1");
}

TEST_F(WindowTest, CdSupportWithoutKorvaneAsksAndNoSwitchesItOff) {
  agent.host.Load();
  AnswerNextBox(QMessageBox::No);
  // The answer is queued before the click, since the question appears while the click is handled;
  // No leaves the box at 0 and stores 0.
  QTest::mouseClick(window.Window().Box(Check::kCdSupport), Qt::LeftButton);
  EXPECT_EQ(window.CheckState(Check::kCdSupport), 0);
  EXPECT_EQ(Setting("CD support Enabled"), "0");
}

TEST_F(WindowTest, CaptionFollowsTheTickButNotDuringTheUpdate) {
  agent.host.Load();
  EXPECT_EQ(window.Window().windowTitle(), "YAV Service Pack v119d");
  // A caption starting with "Updating info" is kept across a Tick; any other caption is replaced
  // by the program's title.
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
  EXPECT_EQ(nodes, (QStringList{"PC2"}));  // not this node, PC1

  dialog->Drives()->setCurrentText("c:");
  // The drive list is set first, then the directory is shown.
  dialog->ShowDirectory("C:\\");
  auto files = dialog->Files()->findItems("a.txt", Qt::MatchExactly);
  ASSERT_EQ(files.size(), 1);
  // Double clicking a file fills the file box with its full C: path.
  DoubleClick(dialog->Files(), files[0]);
  EXPECT_EQ(dialog->SelFile()->text(), "C:\\a.txt");
  auto dirs = dialog->Dirs()->findItems("DATA", Qt::MatchExactly);
  ASSERT_EQ(dirs.size(), 1);
  // Double clicking a folder enters it and lists its files.
  DoubleClick(dialog->Dirs(), dirs[0]);
  EXPECT_EQ(dialog->DirsPath(), "C:\\DATA");
  files = dialog->Files()->findItems("a.txt", Qt::MatchExactly);
  ASSERT_EQ(files.size(), 1);
  DoubleClick(dialog->Files(), files[0]);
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
  // A drag enter comes before the drop, as in a real drag; the dropped host path comes back as a
  // C: path.
  QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog->SelFile(), &enter);
  QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog->SelFile(), &drop);
  EXPECT_EQ(dialog->SelFile()->text(), "C:\\drop me.txt");
}

TEST_F(WindowTest, UploadSendsTheOfferDisablesTheButtonAndCloses) {
  prefix.WriteHost(prefix.HostC("YAV/Nodes/PC2"), "");
  prefix.WriteHost(prefix.HostC("a.txt"), "x");
  agent.host.Load();
  QTest::mouseClick(window.Window().UploadButton(), Qt::LeftButton);
  qt::UploadDialog* dialog = window.Upload();
  ASSERT_TRUE(dialog);
  dialog->NodeList()->setCurrentRow(0);
  dialog->SelFile()->setText("C:\\a.txt");
  QTest::mouseClick(dialog->UploadButton(), Qt::LeftButton);
  // Lets the dialog's closing run before the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.Window().UploadButton()->isEnabled());
  EXPECT_FALSE(window.Upload());
  EXPECT_NE(Read("YAV/PO.POF").find("SENDTO [PC2] FTP:Query upload, C:\\a.txt"), std::string::npos);
}

TEST_F(WindowTest, IncomingFileAsksAndOkSendsTheTypedDestination) {
  std::filesystem::create_directories(prefix.HostC("In"));
  agent.host.Load();
  // FTP on, so the offer is asked about.
  window.SetCheckState(Check::kFtp, 1);
  std::string source = "PC3";
  agent.interfaces.WriteEntry("C:\\YAV\\FTP.POF",
                              agent.interfaces.AddSource(source, "Query upload, C:\\a.txt"));
  // Tick shows the dialog and waits in it, so the answer is scheduled beforehand and runs 50 ms
  // later inside that wait.
  QTimer::singleShot(50, [this] {
    qt::QuerierDialog& querier = window.Querier();
    EXPECT_TRUE(querier.isVisible());
    EXPECT_EQ(querier.windowTitle(), "Incoming file");
    EXPECT_EQ(querier.OfferedBox()->text(), "C:\\a.txt");
    // Any suggested destination is cleared before the path is typed.
    querier.DestinationBox()->clear();
    QTest::keyClicks(querier.DestinationBox(), "C:\\In\\a.txt");
    QTest::mouseClick(querier.OkButton(), Qt::LeftButton);
  });
  agent.host.Tick();
  EXPECT_FALSE(window.Querier().isVisible());
  EXPECT_NE(Read("YAV/PO.POF").find("SENDTO [PC3] FTP:Download destination, C:\\In\\a.txt"),
            std::string::npos);
}

TEST_F(WindowTest, ReturnOpensFoldersAndChoosesFilesButNeverSends) {
  prefix.WriteHost(prefix.HostC("YAV/Nodes/PC2"), "");
  prefix.WriteHost(prefix.HostC("DATA/a.txt"), "x");
  agent.host.Load();
  qt::UploadDialog* dialog = OpenUploadDialogByKeyboard();
  ASSERT_TRUE(dialog);
  Key(Qt::Key_Tab);  // the drive
  Key(Qt::Key_Tab);  // the folders
  ASSERT_EQ(Focused(), "Dirs");
  KeyDownTo("DATA");
  Key(Qt::Key_Return);
  EXPECT_EQ(dialog->DirsPath(), "c:\\DATA");  // the drive as the drive list writes it
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "Files");
  KeyDownTo("a.txt");
  Key(Qt::Key_Return);
  EXPECT_EQ(dialog->SelFile()->text(), "c:\\DATA\\a.txt");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "SelFile");
  // Return in the file box does not send: the dialog stays open and nothing is offered.
  Key(Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.Upload());
  EXPECT_EQ(Offers().find("Query upload"), std::string::npos);
  Key(Qt::Key_Escape);
  // Escape closes the dialog; its deferred deletion is carried out before the check.
  DeleteClosed();
  EXPECT_FALSE(window.Upload());
}

TEST_F(WindowTest, UploadGoesOnlyToTheSelectedNode) {
  for (const char* name : {"PC2", "PC3"}) {
    prefix.WriteHost(prefix.HostC(std::string("YAV/Nodes/") + name), "");
  }
  agent.host.Load();
  qt::UploadDialog* dialog = OpenUploadDialogByKeyboard();
  ASSERT_TRUE(dialog);
  ASSERT_EQ(Focused(), "NodeList");  // current row, nothing selected yet
  EXPECT_TRUE(dialog->NodeList()->selectedItems().isEmpty());
  const auto answered = KeyInNextBox(Qt::Key_Return);
  // With no node selected, Alt+U brings up a message box that Return closes; nothing is offered
  // and Upload stays enabled.
  Mnemonic(Qt::Key_U, [answered] { return *answered && !QApplication::activeModalWidget(); });
  EXPECT_EQ(Offers().find("Query upload"), std::string::npos);
  EXPECT_TRUE(window.Window().UploadButton()->isEnabled());
  // The offscreen platform leaves no window active after a box closes,
  // where a window manager gives the dialog back its focus.
  Activate(dialog);
  EXPECT_EQ(Focused(), "NodeList");

  KeyDownTo("PC3");
  // Space selects the current row, PC3.
  Key(Qt::Key_Space);
  ASSERT_EQ(dialog->NodeList()->selectedItems().size(), 1);
  dialog->SelFile()->setText("C:\\YAV\\set.cfg");
  // From NodeList, six Tabs pass Drives, Dirs, Files, Option1 and SelFile to reach the upload
  // button.
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Tab);
  ASSERT_EQ(Focused(), "b2Up");
  Key(Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_NE(Offers().find("SENDTO [PC3] FTP:Query upload, C:\\YAV\\set.cfg"), std::string::npos)
      << Offers();
  // Only the selected node gets the offer.
  EXPECT_EQ(Offers().find("PC2"), std::string::npos);
}

TEST_F(WindowTest, ALongFolderPathElidesAndKeepsTheDialogsSize) {
  std::string path = "C:";
  std::string host;
  // Appends 33-character segments until the path reaches 300 characters: "C:" plus nine makes 299,
  // so ten are added, giving 332; host gets the same with slashes.
  while (path.size() < 300) {
    path += "\\a folder with a rather long name";
    host += "/a folder with a rather long name";
  }
  // host begins with a slash, which substr(1) drops to make it relative to C:.
  std::filesystem::create_directories(prefix.HostC(host.substr(1)));
  agent.host.Load();
  QTest::mouseClick(window.Window().UploadButton(), Qt::LeftButton);
  qt::UploadDialog* dialog = window.Upload();
  ASSERT_TRUE(dialog);
  Activate(dialog);
  const QSize before = dialog->size();
  dialog->ShowDirectory(QString::fromStdString(path));
  QCoreApplication::processEvents();
  // The long path must not grow the dialog or push the upload button out of it.
  EXPECT_EQ(dialog->size(), before);
  EXPECT_TRUE(dialog->rect().contains(dialog->UploadButton()->geometry()));
  // The file box keeps room for at least thirty average characters.
  EXPECT_GE(dialog->SelFile()->width(), dialog->SelFile()->fontMetrics().averageCharWidth() * 30);
  // The label shows the path elided in the middle and keeps the whole path in its tooltip.
  EXPECT_EQ(dialog->DirsPathLabel()->toolTip().toStdString(), path);
  EXPECT_TRUE(dialog->DirsPathLabel()->text().contains(QChar(0x2026)));  // the middle elided
}

TEST_F(WindowTest, IncomingFileByKeyboardBesideTheMainWindow) {
  std::filesystem::create_directories(prefix.HostC("In"));
  agent.host.Load();
  Activate(&window.Window());
  window.SetCheckState(Check::kFtp, 1);
  // An offered name of 120 characters plus folders, longer than the dialog's boxes.
  const std::string offered = "C:\\Reports\\2026\\" + std::string(120, 'r') + ".txt";
  struct Answer {
    const char* typed;  // nullptr: Escape
    const char* sent;   // nullptr: nothing
  };
  // The first answer types a destination and presses Return; the second presses Escape.
  for (const Answer& answer :
       {Answer{"C:\\In\\a.txt", "Download destination, C:\\In\\a.txt"}, Answer{nullptr, nullptr}}) {
    Activate(&window.Window());  // where the user is when the offer comes
    std::string source = "PC3";
    agent.interfaces.WriteEntry("C:\\YAV\\FTP.POF",
                                agent.interfaces.AddSource(source, "Query upload, " + offered));
    // Records the length before, so only what this answer sent is checked.
    const std::size_t sentBefore = Offers().size();
    QTimer::singleShot(50, [this, answer, offered] {
      qt::QuerierDialog& querier = window.Querier();
      // The dialog takes the keyboard with the destination box focused and its text selected,
      // keeps the full offered path in a tooltip, sits beside the main window without overlapping
      // it, and is wider than its minimum yet no wider than the screen.
      EXPECT_TRUE(QTest::qWaitForWindowActive(&querier));
      EXPECT_EQ(Focused(), "NFN");
      EXPECT_EQ(querier.DestinationBox()->selectedText(), querier.DestinationBox()->text());
      EXPECT_EQ(querier.OfferedBox()->toolTip().toStdString(), offered);
      EXPECT_FALSE(querier.frameGeometry().intersects(window.Window().frameGeometry()));
      EXPECT_GT(querier.width(), querier.minimumWidth());
      EXPECT_LE(querier.width(), querier.screen()->availableGeometry().width());
      if (!answer.typed) {
        // Escape must close the dialog without sending a destination.
        Key(Qt::Key_Escape);
        return;
      }
      QTest::keyClicks(QApplication::focusWidget(), answer.typed);
      Key(Qt::Key_Return);
    });
    agent.host.Tick();
    EXPECT_FALSE(window.Querier().isVisible());
    const std::string sent = Offers().substr(sentBefore);
    if (answer.sent) {
      EXPECT_NE(sent.find(answer.sent), std::string::npos) << sent;
    } else {
      EXPECT_EQ(sent.find("Download destination"), std::string::npos) << sent;
    }
  }
}

TEST_F(WindowTest, TabFollowsTheLayout) {
  agent.host.Load();
  Activate(&window.Window());
  // Focus starts at CD support; seven Tabs go round the window and come back to it.
  window.Window().Box(Check::kCdSupport)->setFocus();
  QStringList order;
  for (int i = 0; i < 7; ++i) {
    Key(Qt::Key_Tab);
    order << Focused();
  }
  EXPECT_EQ(order, (QStringList{"DriveList", "AutoTest", "OPENCheck", "FTPCheck", "bUpload",
                                "WriteCheck", "CDSupportCheck"}));

  qt::UploadDialog* dialog = OpenUploadDialogByKeyboard();
  ASSERT_TRUE(dialog);
  order.clear();
  for (int i = 0; i < 7; ++i) {
    // Focus is recorded before each Tab, so the first entry is where the dialog opens: the node
    // list.
    order << Focused();
    Key(Qt::Key_Tab);
  }
  EXPECT_EQ(order,
            (QStringList{"NodeList", "Drives", "Dirs", "Files", "Option1", "SelFile", "b2Up"}));
}

TEST_F(WindowTest, ControlsHaveNamesRolesAndMnemonics) {
  agent.host.Load();
  Activate(&window.Window());
  QAccessibleInterface* main = QAccessible::queryAccessibleInterface(&window.Window());
  ASSERT_TRUE(main);
  EXPECT_EQ(main->role(), QAccessible::Window);
  // The drive list is labelled by its "CD drive:" label for assistive tools.
  QAccessibleInterface* drives = QAccessible::queryAccessibleInterface(window.Window().DriveList());
  ASSERT_TRUE(drives);
  const auto labels = drives->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->text(QAccessible::Name), "CD drive:");

  // Alt+O toggles the OPEN box and stores it at once.
  Mnemonic(Qt::Key_O, [this] { return window.CheckState(Check::kOpen) == 1; });
  EXPECT_EQ(Setting("OPEN Enabled"), "1");
  Key(Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(Focused(), "DriveList");

  qt::UploadDialog* dialog = OpenUploadDialogByKeyboard();
  ASSERT_TRUE(dialog);
  // ShowQuerier returns with the dialog shown, so its two boxes join the check.
  window.ShowQuerier({"C:\\a.txt", "PC3", -1});
  for (QWidget* widget : std::initializer_list<QWidget*>{
           dialog->NodeList(), dialog->Drives(), dialog->Dirs(), dialog->Files(), dialog->SelFile(),
           window.Querier().OfferedBox(), window.Querier().DestinationBox()}) {
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(widget);
    ASSERT_TRUE(named);
    // A widget counts as named by its own name or by a label that points at it.
    const bool hasName = !named->text(QAccessible::Name).isEmpty() ||
                         !named->relations(QAccessible::Label).isEmpty();
    EXPECT_TRUE(hasName) << widget->objectName().toStdString();
  }
  window.HideQuerier();
}

TEST_F(WindowTest, TheWindowHasItsIconAndTheKorvaneQuestionOpensOverIt) {
  prefix.WriteHost(prefix.HostC("YAV/set.cfg"), "CD support Enabled=1\r\n");
  QRect question;
  // Answers the question once it shows, however long start-up takes to ask it.
  QTimer answer;
  // Polls for the question that Load asks, records where it opened and answers No.
  QObject::connect(&answer, &QTimer::timeout, [&question, &answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    answer.stop();
    question = box->frameGeometry();
    box->button(QMessageBox::No)->click();
  });
  answer.start(20);
  agent.host.Load();  // the question comes during start-up
  EXPECT_FALSE(window.Window().windowIcon().isNull());
  ASSERT_TRUE(question.isValid());
  // The question opens centred over the main window, not at the screen's corner.
  EXPECT_TRUE(window.Window().frameGeometry().contains(question.center()));
  EXPECT_NE(question.topLeft(), QPoint(0, 0));
}

// Records what the window tells the desktop.
class FakeNotifier : public qt::DesktopNotifier {
 public:
  struct Shown {
    QString tag, summary, body, action;
    std::function<void()> onAction;
    bool lasting = false;
  };
  void Notify(const QString& tag, const QString& summary, const QString& body,
              const QString& actionLabel, std::function<void()> onAction, bool lasting) override {
    // Records each call with its callback, so the test can invoke the action as the desktop would.
    shown.push_back({tag, summary, body, actionLabel, std::move(onAction), lasting});
  }
  void Withdraw(const QString& tag) override { withdrawn << tag; }
  std::vector<Shown> shown;
  QStringList withdrawn;
};

TEST_F(WindowTest, NotifiesOfferedFilesAndArrivedMediaWithTheirActions) {
  auto notifier = std::make_unique<FakeNotifier>();
  FakeNotifier& notes = *notifier;
  // A second window with the fake notifier and its own agent, so the fixture's window is not
  // involved.
  qt::QtHostUi ui{prefix.Files(), prefix.Drives(), std::move(notifier)};
  QString opened;
  // Replaces opening a folder with recording which folder was asked for.
  ui.openFolder = [&opened](const QString& folder) { opened = folder; };
  Agent other{AgentPlatform{prefix.Files(), prefix.Time(), prefix.Env(), random, launcher, ui}};
  ui.Attach(other.host);
  other.host.Load();

  ui.ShowQuerier({"C:\\a.txt", "PC3", -1});
  ASSERT_EQ(notes.shown.size(), 1u);
  EXPECT_TRUE(notes.shown[0].lasting);  // until it is answered
  EXPECT_EQ(notes.shown[0].action, "Choose destination");
  EXPECT_TRUE(notes.shown[0].body.contains("C:\\a.txt"));
  // Focus is moved away, so the action is seen to bring it back.
  ui.Querier().OkButton()->setFocus();  // the user has moved on meanwhile
  notes.shown[0].onAction();
  // The dialog asks to be activated (the offscreen platform only activates
  // on show) with the destination box as its focus, its text selected.
  EXPECT_TRUE(ui.Querier().isVisible());
  EXPECT_EQ(ui.Querier().focusWidget(), ui.Querier().DestinationBox());
  EXPECT_TRUE(ui.Querier().DestinationBox()->hasSelectedText());
  ui.HideQuerier();
  // Hiding the dialog withdraws the notification under its tag.
  EXPECT_EQ(notes.withdrawn, QStringList{"incoming"});

  // CD support on, and its inbox set in the root databank, so a CD IN entry is read on the next
  // Tick.
  ui.SetCheckState(Check::kCdSupport, 1);  // a CD comes in through the service
  const std::string inbox = other.messaging.DefaultInboxPath("CD support", 0);
  other.data.Set(kRootDatabank, "CD support interface", inbox);
  other.interfaces.WriteEntry(inbox, "CD IN");
  other.host.Tick();
  ASSERT_EQ(notes.shown.size(), 2u);
  EXPECT_EQ(notes.shown[1].action, "Open");
  notes.shown[1].onAction();
  // Open asks for the host root of drive C.
  EXPECT_EQ(opened.toStdString(), *prefix.Drives().DriveRoot('C'));
  other.interfaces.WriteEntry(inbox, "CD OUT");  // the disc is ejected
  other.host.Tick();
  // The ejected disc withdraws the media notification.
  EXPECT_EQ(notes.withdrawn, (QStringList{"incoming", "media"}));
  ui.Window().hide();
}

}  // namespace
}  // namespace yav
