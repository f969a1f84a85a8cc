#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/messages.h"

class QMessageBox;

namespace brevane {

// The program's message boxes as QMessageBox: the caption "Brevane" or none (the
// platform's default then shows), the icon, the buttons and the default answer.
// An owned box is modal over the window that is active when it is asked (the open
// dialog, else the main window); an unowned one has no parent.
//
// A box asked from a worker thread is made and shown on the window thread through a
// blocking queued call, without a modal loop of its own, and the worker waits until
// it is answered: it blocks only that worker, while the windows go on running.
//
// open() shows a box without waiting for it, over `window` when there is one: an
// owned box is modal to that window only, an unowned one blocks nothing (it is
// still that window's, so a modal window does not block it and it goes with it).
// `answered` is called once with the operator's answer, or with the box's negative
// answer when the box goes away unanswered.
class QtMessages final : public Messages {
 public:
  explicit QtMessages(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
  void setMainWindow(QWidget* window) { mainWindow_ = window; }

  MessageAnswer ask(const Message& message) override;
  QMessageBox* open(const Message& message, QWidget* window, std::function<void(MessageAnswer)> answered);

 private:
  QWidget* owner() const;
  QPointer<QWidget> mainWindow_;
};

}  // namespace brevane
