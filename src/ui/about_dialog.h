#pragma once

#include <QDialog>
#include <QPlainTextEdit>

#include "ui/center_window.h"

namespace brevane {

class AboutModel;
class UsageEventFilter;

// The information text of the about box: it can be selected, scrolled and copied,
// but typing, cutting and the context menu are swallowed (read-only refuses the
// first two; the menu is refused here).
class InformationTextEdit final : public QPlainTextEdit {
 public:
  explicit InformationTextEdit(QWidget* parent = nullptr);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};

// The about box IDD_TERMS: the version line and the information text of an opened
// AboutModel; OK and Cancel close it.
class AboutDialog final : public CenteredDialog {
 public:
  AboutDialog(AboutModel& model, UsageEventFilter* usage, QWidget* parent = nullptr);

 protected:
  void done(int result) override;

 private:
  AboutModel& model_;
};

}  // namespace brevane
