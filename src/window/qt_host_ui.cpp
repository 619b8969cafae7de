/*
 * Runs the host interface on Qt. It owns the main window, the querier, the tick timer, an optional
 * upload dialog and an optional notifier. Attach connects their signals to the ServicePack's
 * handlers, so it must come before any of them fire. Text crosses between std::string and QString
 * in the local 8-bit encoding, and paths are translated between host and cluster form through the
 * drive map. While the querier is open, the tick timer is held; HideQuerier restarts it unless
 * EndProcess has already run.
 */
#include "window/qt_host_ui.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QScreen>
#include <QUrl>

#include "window/placement.h"

namespace yav::qt {

namespace {

// Uses the local 8-bit encoding, matching the toLocal8Bit calls that convert back.
QString Text(const std::string& text) {
  return QString::fromLocal8Bit(text.c_str());
}

const Check kChecks[] = {Check::kCdSupport, Check::kAutoTest, Check::kOpen, Check::kFtp,
                         Check::kWrite};

}  // namespace

QtHostUi::QtHostUi(FileSystem& files, const DriveMap& drives,
                   std::unique_ptr<DesktopNotifier> notifier)
    : openFolder([](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }),
      chooseFolder([](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, "Where should the file go?", start);
      }),
      files_(files),
      drives_(drives),
      querier_(&window_),
      notifier_(std::move(notifier)) {
  // The drive list is filled before Attach, so no handler runs for it.
  window_.SetDrives(DriveTexts());
  // A precise timer keeps the tick interval to the millisecond.
  timer_.setTimerType(Qt::PreciseTimer);
}

QtHostUi::~QtHostUi() {
  if (upload_) delete upload_;
}

QStringList QtHostUi::DriveTexts() const {
  QStringList texts;
  // For example, letters 'C' and 'D' give "c:" and "d:".
  for (char letter : drives_.Letters()) texts << QString(QChar(letter).toLower()) + ":";
  return texts;
}

QString QtHostUi::ToCluster(const QString& hostPath) const {
  // A path the map cannot translate is passed through unchanged.
  return Text(drives_.ToCluster(hostPath.toStdString()).value_or(hostPath.toStdString()));
}

// Every lambda dereferences host_, so Attach must run before any signal, timer tick or close
// request.
void QtHostUi::Attach(ServicePack& host) {
  host_ = &host;
  for (Check check : kChecks) {
    QObject::connect(window_.Box(check), &QCheckBox::stateChanged, &window_,
                     [this, check] { host_->OnCheckChanged(check); });
  }
  QObject::connect(window_.DriveList(), &QComboBox::currentTextChanged, &window_,
                   [this] { host_->OnDriveChanged(); });
  QObject::connect(window_.UploadButton(), &QPushButton::clicked, &window_,
                   [this] { host_->OnUploadButton(); });
  QObject::connect(&timer_, &QTimer::timeout, &window_, [this] { host_->Tick(); });
  window_.onClose = [this] { host_->Unload(); };
  querier_.onOk = [this] { host_->OnQuerierOk(); };
  querier_.onClosed = [this] { host_->OnQuerierClosed(); };
  querier_.onBrowse = [this] { BrowseForDestination(); };
}

void QtHostUi::WatchClosingSignals(int descriptor) {
  // When the descriptor becomes readable, the handler reads up to 256 pending bytes and asks the
  // host to unload, if one is attached.
  signals_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  QObject::connect(signals_.get(), &QSocketNotifier::activated, &window_, [this, descriptor] {
    char buffer[256];
    [[maybe_unused]] const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (host_) host_->Unload();
  });
}

// Returns the code of the button exec ended with.
int QtHostUi::Ask(QMessageBox::Icon icon, const std::string& title, const std::string& text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault) {
  QMessageBox box(icon, Text(title), Text(text), buttons, &window_);
  box.setDefaultButton(byDefault);
  // Over the main window, wherever it is, even before it was first shown.
  window_.PlaceOnce();
  box.adjustSize();
  if (QScreen* screen = window_.screen()) {
    box.move(CentreOver(window_.frameGeometry(), box.size(), screen->availableGeometry()));
  }
  return box.exec();
}

void QtHostUi::ShowWarning(const std::string& title, const std::string& text) {
  Ask(QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtHostUi::AskYesNo(const std::string& title, const std::string& text) {
  // No is the default, so pressing Enter does not confirm.
  return Ask(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No,
             QMessageBox::No) == QMessageBox::Yes;
}

void QtHostUi::WaitForUser() {
  // Only an event can end such a wait: sleep until one comes.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtHostUi::Yield() {
  // Handles what is pending; with nothing pending, waits for the next event
  // or a short while instead of spinning.
  QTimer wake;
  wake.setSingleShot(true);
  // The timer's timeout is itself an event, so the wait below ends after kYieldMilliseconds at
  // most.
  wake.start(kYieldMilliseconds);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtHostUi::SetCaption(const std::string& caption) {
  window_.setWindowTitle(Text(caption));
}
std::string QtHostUi::Caption() {
  return window_.windowTitle().toLocal8Bit().toStdString();
}
void QtHostUi::ShowWindow() {
  window_.PlaceOnce();
  window_.show();
}
void QtHostUi::Repaint() {
  window_.repaint();
}
int QtHostUi::CheckState(Check check) {
  return window_.Box(check)->State();
}
void QtHostUi::SetCheckState(Check check, int state) {
  window_.Box(check)->ShowState(state);
}

std::string QtHostUi::DriveText() {
  return window_.DriveList()->currentText().toLocal8Bit().toStdString();
}

void QtHostUi::SetDriveText(const std::string& text) {
  const QSignalBlocker quiet(window_.DriveList());
  window_.DriveList()->setCurrentText(Text(text));
}

void QtHostUi::SetUploadEnabled(bool enabled) {
  window_.UploadButton()->setEnabled(enabled);
}

void QtHostUi::SetTimerInterval(int milliseconds) {
  // The interval is clamped to at least 1 ms; an interval of 0 would make QTimer fire whenever the
  // event loop is idle.
  timer_.setInterval(std::max(milliseconds, 1));
}

void QtHostUi::EnableTimer() {
  timer_.start();
}

void QtHostUi::ShowQuerier(const IncomingOffer& offer) {
  // The tick that shows it waits for the answer; the timer would only wake
  // the agent for ticks that cannot run meanwhile.
  if (timer_.isActive()) {
    // timerHeld_ is set only when the timer was running, so HideQuerier restarts it only in that
    // case.
    timer_.stop();
    timerHeld_ = true;
  }
  querier_.Offer(Text(offer.name), Text(offer.sender), offer.size);
  if (!notifier_) return;
  // The notification lasts until withdrawn, and its action brings the querier forward.
  notifier_->Notify(
      "incoming", "Incoming file",
      Text(offer.sender) + " offers " + Text(offer.name) + " to this computer. Where should it go?",
      "Choose destination", [this] { querier_.Activate(); }, true);
}

// The folder chosen becomes the destination: the file goes into it under
// its own name.
void QtHostUi::BrowseForDestination() {
  const std::string typed = QuerierDestination();
  const auto host = drives_.ToHost(typed.empty() ? "C:\\" : typed);
  const QString start = host ? Text(*host) : QString();
  const QString chosen = chooseFolder(&querier_, start);
  if (chosen.isEmpty()) return;
  QString cluster = ToCluster(chosen);
  // The trailing backslash marks a folder, so the file goes into it under its own name.
  if (!cluster.endsWith('\\')) cluster += '\\';
  querier_.SetDestination(cluster);
  querier_.Activate();
}

ExistingChoice QtHostUi::AskExisting(const std::string& path) {
  QMessageBox box(QMessageBox::Question, "Incoming file",
                  Text(path) +
                      " already exists. Replace it, or keep both and give the incoming "
                      "file a free name?",
                  QMessageBox::NoButton,
                  querier_.isVisible() ? static_cast<QWidget*>(&querier_) : &window_);
  QPushButton* replace = box.addButton("&Replace", QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton("&Keep both", QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  // Keep both is the default and Escape cancels; any other way of closing the box returns kCancel.
  box.setDefaultButton(keep);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == replace) return ExistingChoice::kReplace;
  if (box.clickedButton() == keep) return ExistingChoice::kKeepBoth;
  return ExistingChoice::kCancel;
}

bool QtHostUi::AskMakeFolder(const std::string& folder) {
  QMessageBox box(QMessageBox::Question, "Incoming file",
                  "The folder " + Text(folder) + " does not exist. Make it?",
                  QMessageBox::Yes | QMessageBox::No, &window_);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void QtHostUi::Tell(const std::string& text) {
  // The base class handles the text first; the window then shows a printable form.
  HostUi::Tell(text);
  window_.ShowMessage(Text(Printable(text)));
}

void QtHostUi::SetUploadTip(const std::string& tip) {
  window_.UploadButton()->setToolTip(Text(tip));
}

void QtHostUi::ShowNodeName(const std::string& id) {
  window_.ShowNodeName(Text(Printable(id)));
}

void QtHostUi::MediaRemoved(const std::string& /*drive*/) {
  // Withdraws the media notification whichever drive was removed.
  if (notifier_) notifier_->Withdraw("media");
}

std::string QtHostUi::QuerierDestination() {
  return querier_.Destination().toLocal8Bit().toStdString();
}

void QtHostUi::HideQuerier() {
  // The incoming notification is withdrawn only if the querier was open, and the held timer is
  // restarted only while the process has not ended.
  const bool wasOpen = querier_.isVisible();
  querier_.HideQuietly();
  if (notifier_ && wasOpen) notifier_->Withdraw("incoming");
  if (timerHeld_ && !ended_) timer_.start();
  timerHeld_ = false;
}

void QtHostUi::MediaArrived(const std::string& drive) {
  if (!notifier_ || drive.empty()) return;
  // Only the first character is used as the drive letter; a drive with no root gets no
  // notification.
  const auto root = drives_.DriveRoot(drive[0]);
  if (!root) return;
  const QString folder = Text(*root);
  notifier_->Notify("media", "Media in drive " + Text(drive).toUpper(),
                    "A disc or removable medium is in drive " + Text(drive).toUpper() + ".", "Open",
                    [this, folder] { openFolder(folder); });
}

void QtHostUi::ShowUploadDialog(const std::vector<std::string>& nodes) {
  // Any earlier dialog is deleted first, so at most one exists.
  if (upload_) delete upload_;
  upload_ = new UploadDialog(
      files_, DriveTexts(), [this](const QString& host) { return ToCluster(host); }, &window_);
  QStringList names;
  for (const std::string& node : nodes) names << Text(node);
  upload_->SetNodes(names);
  upload_->onUpload = [this](const QString& file, const QString& node) {
    host_->OnUploadChosen(file.toLocal8Bit().toStdString(), node.toLocal8Bit().toStdString());
  };
  upload_->show();
}

void QtHostUi::CloseUploadDialog() {
  if (upload_) upload_->close();
}

void QtHostUi::EndProcess() {
  // ended_ stops HideQuerier from restarting the timer; exit(0) makes the running event loop
  // return.
  ended_ = true;
  timer_.stop();
  QCoreApplication::exit(0);
}

}  // namespace yav::qt
