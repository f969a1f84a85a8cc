#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/file_chooser.h"

namespace brevane {

// The file dialogs as QFileDialog, owned by the window that is active when asked.
// The models' filters ("*.ISO") come from a platform whose names ignore case;
// here each pattern is offered in its lower- and upper-case spelling too, so that
// "image.iso" and "IMAGE.ISO" both show under "ISO Images". "*.*" means every file.
class QtFileChooser final : public FileChooser {
 public:
  explicit QtFileChooser(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
  void setMainWindow(QWidget* window) { mainWindow_ = window; }

  std::optional<std::string> open(const FileRequest& request) override;
  std::vector<std::string> openMany(const FileRequest& request) override;
  std::optional<std::string> save(const FileRequest& request) override;

  // The dialog's filter text of a request's filters: "ISO Images (*.ISO *.iso);;All (*)".
  static QString FilterText(const std::vector<FileFilter>& filters);

 private:
  QWidget* owner() const;
  QPointer<QWidget> mainWindow_;
};

}  // namespace brevane
