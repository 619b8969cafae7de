// The "Upload file" dialog: the cluster node to send to, a drive, directory
// and file chooser over the drive map, and the file to upload, which may
// also be dropped onto its box. Return opens a folder or chooses a file;
// only the Upload button sends, only to a selected node and only a file.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "platform/file_system.h"
#include "window/elided_label.h"

namespace yav::qt {

// The box of the file to upload; a dropped file fills it with its path in
// cluster form.
class DropFileBox : public QLineEdit {
 public:
  DropFileBox(std::function<QString(const QString&)> toCluster, QWidget* parent);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<QString(const QString&)> toCluster_;
};

class UploadDialog : public QDialog {
 public:
  UploadDialog(FileSystem& files, const QStringList& drives,
               std::function<QString(const QString&)> toCluster, QWidget* parent = nullptr);

  void SetNodes(const QStringList& nodes);
  // The directory shown by the directory and file lists (cluster form).
  void ShowDirectory(const QString& directory);
  // What choosing a file name (double click or Return) puts into the box.
  void ChooseFile(const QString& name);

  QListWidget* NodeList() { return nodes_; }
  QComboBox* Drives() { return drives_; }
  QListWidget* Dirs() { return dirs_; }
  QListWidget* Files() { return files_; }
  QRadioButton* SingleFile() { return single_; }
  QLineEdit* SelFile() { return selFile_; }
  QPushButton* UploadButton() { return upload_; }
  ElidedLabel* DirsPathLabel() { return dirsPath_; }
  QString DirsPath() const { return directory_; }

  // Called with the file and the selected node.
  std::function<void(const QString&, const QString&)> onUpload;

  static constexpr const char* kPickANode =
      "Choose the computer to send the file to in the Destination list first.";
  static constexpr const char* kPickAFile =
      "Choose the file to upload first: double-click it in the Files list, or type or drop it "
      "into the file box.";

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnDriveChanged(const QString& driveText);
  void OpenDirectory(const QString& name);
  void Upload();

  FileSystem& fileSystem_;
  QListWidget* nodes_;
  QComboBox* drives_;
  ElidedLabel* dirsPath_;
  QListWidget* dirs_;
  QListWidget* files_;
  QRadioButton* single_;
  DropFileBox* selFile_;
  QPushButton* upload_;
  QString directory_;
};

}  // namespace yav::qt
