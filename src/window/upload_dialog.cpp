/*
 * Builds the upload dialog, which deletes itself when closed. A node list sits on the left; a
 * drive, folder and file browser fed by FileSystem::List sits on the right. Every path is in
 * backslash cluster form. Changing the drive shows its root; activating a folder opens it, or its
 * parent for ".."; activating a file writes its full path into the file box, which also takes
 * dropped local files converted by toCluster. Upload checks for a selected node and an existing
 * file before calling onUpload.
 */
#include "window/upload_dialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

namespace yav::qt {

namespace {

// At 7 px a character, the file box is at least 224 px wide.
constexpr int kFileBoxCharacters = 32;

// The label's mnemonic moves the focus to its buddy widget.
QLabel* Buddy(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

DropFileBox::DropFileBox(std::function<QString(const QString&)> toCluster, QWidget* parent)
    : QLineEdit("C:\\", parent), toCluster_(std::move(toCluster)) {
  setAcceptDrops(true);
}

void DropFileBox::dragEnterEvent(QDragEnterEvent* event) {
  // Drags without URLs are not accepted, so dropEvent never sees them.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void DropFileBox::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL counts, and only if it is a local file; otherwise the drop is ignored and
  // not accepted.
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
      dirsPath_(new ElidedLabel(this)),
      dirs_(new QListWidget(this)),
      files_(new QListWidget(this)),
      single_(new QRadioButton("&Single file", this)),
      selFile_(new DropFileBox(std::move(toCluster), this)),
      upload_(new QPushButton("&Upload", this)) {
  setWindowTitle("Upload file");
  // The dialog deletes itself on close, which is why QtHostUi holds it in a QPointer that becomes
  // null afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  nodes_->setObjectName("NodeList");
  drives_->setObjectName("Drives");
  dirs_->setObjectName("Dirs");
  files_->setObjectName("Files");
  single_->setObjectName("Option1");
  selFile_->setObjectName("SelFile");
  upload_->setObjectName("b2Up");
  nodes_->setAccessibleName("Destination computer");
  drives_->setAccessibleName("Drive");
  dirs_->setAccessibleName("Folders");
  files_->setAccessibleName("Files");
  selFile_->setAccessibleName("File to upload");
  // No default button: Return belongs to the list or box that has the focus.
  upload_->setAutoDefault(false);
  single_->setChecked(true);
  selFile_->setMinimumWidth(selFile_->fontMetrics().averageCharWidth() * kFileBoxCharacters);
  // The first drive becomes current as it is added, before the connect below exists, so the
  // explicit call at the end shows it.
  drives_->addItems(drives);

  auto* layout = new QGridLayout(this);
  layout->addWidget(Buddy("&Destination:", nodes_, this), 0, 0);
  layout->addWidget(Buddy("S&ource:", drives_, this), 0, 1);
  // The node list spans rows 1 to 4 of the left column, level with the whole browser.
  layout->addWidget(nodes_, 1, 0, 4, 1);
  layout->addWidget(drives_, 1, 1);
  layout->addWidget(dirsPath_, 2, 1);
  layout->addWidget(dirs_, 3, 1);
  layout->addWidget(files_, 4, 1);
  layout->addWidget(single_, 5, 0);
  layout->addWidget(selFile_, 6, 0);
  layout->addWidget(upload_, 6, 1, Qt::AlignRight);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  // Tab follows the layout: the node list, then the chooser top to bottom.
  setTabOrder(nodes_, drives_);
  setTabOrder(drives_, dirs_);
  setTabOrder(dirs_, files_);
  setTabOrder(files_, single_);
  setTabOrder(single_, selFile_);
  setTabOrder(selFile_, upload_);

  connect(drives_, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { OnDriveChanged(text); });
  connect(dirs_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { OpenDirectory(item->text()); });
  connect(files_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { ChooseFile(item->text()); });
  connect(upload_, &QPushButton::clicked, this, [this] { Upload(); });
  // Shows the first drive's root, because the signal from addItems came before the connection.
  OnDriveChanged(drives_->currentText());
}

void UploadDialog::SetNodes(const QStringList& nodes) {
  // Clearing also drops any selection, so a node has to be picked again before Upload.
  nodes_->clear();
  nodes_->addItems(nodes);
}

// A drive text such as " D: data" shows "D:\".
void UploadDialog::OnDriveChanged(const QString& driveText) {
  // The directory list goes to the drive: the first two characters of the
  // drive's text.
  ShowDirectory(driveText.trimmed().left(2) + "\\");
}

void UploadDialog::OpenDirectory(const QString& name) {
  if (name != "..") {
    // Adds exactly one backslash: "C:\" plus "Logs" gives "C:\Logs"; "C:\Logs" plus "run" gives
    // "C:\Logs\run".
    ShowDirectory(directory_ + (directory_.endsWith('\\') ? "" : "\\") + name);
    return;
  }
  // The search skips a trailing backslash. "C:\Logs\run" cuts at 7 and gives "C:\Logs"; "C:\Logs"
  // cuts at 2, and a cut of 2 or less falls back to the root "C:\".
  const qsizetype cut = directory_.lastIndexOf('\\', directory_.endsWith('\\') ? -2 : -1);
  ShowDirectory(cut <= 2 ? directory_.left(2) + "\\" : directory_.left(cut));
}

void UploadDialog::ShowDirectory(const QString& directory) {
  directory_ = directory;
  dirsPath_->SetFullText(directory);
  dirs_->clear();
  files_->clear();
  // The ".." entry appears only below a drive root, whose text "C:\" is three characters long.
  if (directory.size() > 3) dirs_->addItem("..");
  const auto entries = fileSystem_.List(directory.toStdString());
  // When the listing gives no result, both lists stay empty apart from "..".
  if (!entries) return;
  for (const DirectoryEntry& entry : *entries) {
    (entry.isDirectory ? dirs_ : files_)->addItem(QString::fromStdString(entry.name));
  }
}

void UploadDialog::ChooseFile(const QString& name) {
  // Joins the name with the same single-backslash rule as OpenDirectory.
  selFile_->setText(directory_ + (directory_.endsWith('\\') ? "" : "\\") + name);
}

void UploadDialog::Upload() {
  // Only a node the user selected counts: the focus frame of the list's
  // current row is not a choice.
  const QList<QListWidgetItem*> chosen = nodes_->selectedItems();
  if (chosen.isEmpty()) {
    QMessageBox::information(this, windowTitle(), kPickANode);
    nodes_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Only a file: an empty box, a drive or a folder (the box starts as "C:\")
  // sends nothing.
  const QString file = selFile_->text().trimmed();
  // The file's existence is checked when Upload is clicked; a typed path is passed on exactly as
  // typed, only trimmed.
  if (file.isEmpty() || file.endsWith('\\') || !fileSystem_.IsFile(file.toStdString())) {
    QMessageBox::information(this, windowTitle(), kPickAFile);
    selFile_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Sends the first selected item's text as the node.
  if (onUpload) onUpload(file, chosen.first()->text());
}

void UploadDialog::keyPressEvent(QKeyEvent* event) {
  // Covers both the main Return key and the keypad Enter key.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter) {
    // Other keys, Escape among them, keep QDialog's handling.
    QDialog::keyPressEvent(event);
    return;
  }
  // Return on the focused Upload button sends; anywhere else it has done
  // its work in the focused list (open a folder, choose a file) and stops.
  if (upload_->hasFocus()) upload_->click();
  // Accepting without passing the event on keeps QDialog from pressing a default button.
  event->accept();
}

}  // namespace yav::qt
