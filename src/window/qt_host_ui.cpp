#include "window/qt_host_ui.h"

#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>

namespace yav::qt {

namespace {

QString Text(const std::string& text) {
  return QString::fromLocal8Bit(text.c_str());
}

const Check kChecks[] = {Check::kCdSupport, Check::kAutoTest, Check::kOpen, Check::kFtp,
                         Check::kWrite};

}  // namespace

QtHostUi::QtHostUi(FileSystem& files, const DriveMap& drives)
    : files_(files), drives_(drives), querier_(&window_) {
  window_.SetDrives(DriveTexts());
  timer_.setTimerType(Qt::PreciseTimer);
}

QtHostUi::~QtHostUi() {
  if (upload_) delete upload_;
}

QStringList QtHostUi::DriveTexts() const {
  QStringList texts;
  for (char letter : drives_.Letters()) texts << QString(QChar(letter).toLower()) + ":";
  return texts;
}

QString QtHostUi::ToCluster(const QString& hostPath) const {
  return Text(drives_.ToCluster(hostPath.toStdString()).value_or(hostPath.toStdString()));
}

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
}

void QtHostUi::WatchClosingSignals(int descriptor) {
  signals_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  QObject::connect(signals_.get(), &QSocketNotifier::activated, &window_, [this, descriptor] {
    char buffer[256];
    [[maybe_unused]] const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (host_) host_->Unload();
  });
}

void QtHostUi::ShowWarning(const std::string& title, const std::string& text) {
  QMessageBox::warning(&window_, Text(title), Text(text), QMessageBox::Ok);
}

bool QtHostUi::AskYesNo(const std::string& title, const std::string& text) {
  return QMessageBox::warning(&window_, Text(title), Text(text), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

void QtHostUi::Yield() {
  // Handles what is pending; with nothing pending, waits for the next event
  // or a short while instead of spinning.
  QTimer wake;
  wake.setSingleShot(true);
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
  timer_.setInterval(std::max(milliseconds, 1));
}

void QtHostUi::EnableTimer() {
  timer_.start();
}

void QtHostUi::ShowQuerier(const std::string& offeredName) {
  querier_.Offer(Text(offeredName));
}

std::string QtHostUi::QuerierDestination() {
  return querier_.Destination().toLocal8Bit().toStdString();
}

void QtHostUi::HideQuerier() {
  querier_.HideQuietly();
}

void QtHostUi::ShowUploadDialog(const std::vector<std::string>& nodes) {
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
  ended_ = true;
  timer_.stop();
  QCoreApplication::exit(0);
}

}  // namespace yav::qt
