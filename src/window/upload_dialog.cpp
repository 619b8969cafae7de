#include "window/upload_dialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QUrl>

namespace yav::qt {

DropFileBox::DropFileBox(std::function<QString(const QString&)> toCluster, QWidget* parent)
    : QLineEdit("C:\\", parent), toCluster_(std::move(toCluster)) {
  setAcceptDrops(true);
}

void DropFileBox::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DropFileBox::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  setText(toCluster_(urls.first().toLocalFile()));
  event->acceptProposedAction();
}

UploadDialog::UploadDialog(FileSystem& files, const QStringList& drives,
                           std::function<QString(const QString&)> toCluster, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint),
      fileSystem_(files),
      nodes_(new QListWidget(this)),
      drives_(new QComboBox(this)),
      dirsPath_(new QLabel(this)),
      dirs_(new QListWidget(this)),
      files_(new QListWidget(this)),
      single_(new QRadioButton("Single file", this)),
      selFile_(new DropFileBox(std::move(toCluster), this)),
      upload_(new QPushButton("Upload", this)) {
  setWindowTitle("Upload file");
  setAttribute(Qt::WA_DeleteOnClose);
  nodes_->setObjectName("NodeList");
  drives_->setObjectName("Drives");
  dirs_->setObjectName("Dirs");
  files_->setObjectName("Files");
  single_->setObjectName("Option1");
  selFile_->setObjectName("SelFile");
  upload_->setObjectName("b2Up");
  single_->setChecked(true);
  drives_->addItems(drives);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Destination:", this), 0, 0);
  layout->addWidget(new QLabel("Source:", this), 0, 1);
  layout->addWidget(nodes_, 1, 0, 4, 1);
  layout->addWidget(drives_, 1, 1);
  layout->addWidget(dirsPath_, 2, 1);
  layout->addWidget(dirs_, 3, 1);
  layout->addWidget(files_, 4, 1);
  layout->addWidget(single_, 5, 0);
  layout->addWidget(selFile_, 6, 0);
  layout->addWidget(upload_, 6, 1, Qt::AlignRight);
  connect(drives_, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { OnDriveChanged(text); });
  connect(dirs_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QString name = item->text();
    if (name == "..") {
      const qsizetype cut = directory_.lastIndexOf('\\', directory_.endsWith('\\') ? -2 : -1);
      ShowDirectory(cut <= 2 ? directory_.left(2) + "\\" : directory_.left(cut));
    } else {
      ShowDirectory(directory_ + (directory_.endsWith('\\') ? "" : "\\") + name);
    }
  });
  connect(files_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { ChooseFile(item->text()); });
  connect(upload_, &QPushButton::clicked, this, [this] {
    const QListWidgetItem* node = nodes_->currentItem();
    if (onUpload) onUpload(selFile_->text(), node ? node->text() : QString());
  });
  OnDriveChanged(drives_->currentText());
}

void UploadDialog::SetNodes(const QStringList& nodes) {
  nodes_->clear();
  nodes_->addItems(nodes);
}

void UploadDialog::OnDriveChanged(const QString& driveText) {
  // The directory list goes to the drive: the first two characters of the
  // drive's text.
  ShowDirectory(driveText.trimmed().left(2) + "\\");
}

void UploadDialog::ShowDirectory(const QString& directory) {
  directory_ = directory;
  dirsPath_->setText(directory);
  dirs_->clear();
  files_->clear();
  if (directory.size() > 3) dirs_->addItem("..");
  const auto entries = fileSystem_.List(directory.toStdString());
  if (!entries) return;
  for (const DirectoryEntry& entry : *entries) {
    (entry.isDirectory ? dirs_ : files_)->addItem(QString::fromStdString(entry.name));
  }
}

void UploadDialog::ChooseFile(const QString& name) {
  selFile_->setText(directory_ + (directory_.endsWith('\\') ? "" : "\\") + name);
}

}  // namespace yav::qt
