#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/messages.h"

namespace brevane {

// The program's message boxes as QMessageBox: the caption "Brevane" or none (the
// platform's default then shows), the icon, the buttons and the default answer.
// An owned box is modal over the window that is active when it is asked (the open
// dialog, else the main window); an unowned one has no parent.
//
// A box asked from a worker thread is made and shown on the window thread through a
// blocking queued call, without a modal loop of its own, and the worker waits until
// it is answered: it blocks only that worker, while the windows go on running.
class QtMessages final : public Messages {
 public:
  explicit QtMessages(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
  void setMainWindow(QWidget* window) { mainWindow_ = window; }

  MessageAnswer ask(const Message& message) override;

 private:
  QWidget* owner() const;
  QPointer<QWidget> mainWindow_;
};

}  // namespace brevane
