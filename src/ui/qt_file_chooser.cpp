/*
 * Chooses files through Qt's file dialogs: each request's filters become a Qt filter string, its
 * folder is decoded as a local file name, and the dialog opens over the most fitting owner window.
 * A cancelled dialog gives no path, or an empty list when several files were asked for.
 */
#include "ui/qt_file_chooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include "ui/dialog_widgets.h"

namespace brevane {

namespace {

// Splits a semicolon list of patterns and trims each one; *.* becomes *, and every other pattern
// is added as written, in lower case and in upper case so that it matches either case: "*.iso;*.*"
// gives *.iso, *.ISO and *.
QStringList PatternsOf(const std::string& patterns) {
  QStringList out;
  for (const QString& pattern : QString::fromStdString(patterns).split(';', Qt::SkipEmptyParts)) {
    const QString trimmed = pattern.trimmed();
    if (trimmed == QStringLiteral("*.*")) {
      out.append(QStringLiteral("*"));
      continue;
    }
    for (const QString& spelling : {trimmed, trimmed.toLower(), trimmed.toUpper()}) {
      if (!out.contains(spelling)) out.append(spelling);
    }
  }
  // Drops repeats that the loop lets through, such as a second *.
  out.removeDuplicates();
  return out;
}

QString FolderOf(const FileRequest& request) {
  return QFile::decodeName(QByteArray::fromStdString(request.folder));
}

// Replacing an existing file is the models' question, not the dialog's.
constexpr QFileDialog::Options kOptions = QFileDialog::DontConfirmOverwrite;

}  // namespace

QString QtFileChooser::FilterText(const std::vector<FileFilter>& filters) {
  QStringList entries;
  for (const FileFilter& filter : filters) {
    entries.append(QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name),
                                                 PatternsOf(filter.patterns).join(QLatin1Char(' '))));
  }
  // Filters are joined as "Name (pattern pattern)" entries separated by ;;, Qt's filter syntax.
  return entries.join(QStringLiteral(";;"));
}

QWidget* QtFileChooser::owner() const {
  // An open modal dialog comes first, so the file dialog stacks above it; next comes the main
  // window if it is shown, and otherwise the active window, which may be none.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (mainWindow_ && mainWindow_->isVisible()) return mainWindow_;
  return QApplication::activeWindow();
}

std::optional<std::string> QtFileChooser::open(const FileRequest& request) {
  const QString name = QFileDialog::getOpenFileName(owner(), QString::fromStdString(request.title), FolderOf(request),
                                                    FilterText(request.filters), nullptr, kOptions);
  if (name.isEmpty()) return std::nullopt;
  return PathOf(name);
}

std::vector<std::string> QtFileChooser::openMany(const FileRequest& request) {
  const QStringList names =
      QFileDialog::getOpenFileNames(owner(), QString::fromStdString(request.title), FolderOf(request),
                                    FilterText(request.filters), nullptr, kOptions);
  std::vector<std::string> paths;
  for (const QString& name : names) paths.push_back(PathOf(name));
  return paths;
}

std::optional<std::string> QtFileChooser::save(const FileRequest& request) {
  const QString name = QFileDialog::getSaveFileName(owner(), QString::fromStdString(request.title), FolderOf(request),
                                                    FilterText(request.filters), nullptr, kOptions);
  if (name.isEmpty()) return std::nullopt;
  return PathOf(name);
}

}  // namespace brevane
