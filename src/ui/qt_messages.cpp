#include "ui/qt_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <future>
#include <memory>

#ifdef BREVANE_TEST_SWITCHES
#include <cstdlib>
#include <fstream>
#endif

namespace brevane {

namespace {

QMessageBox::Icon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButton ButtonOf(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok: return QMessageBox::Ok;
    case MessageAnswer::Cancel: return QMessageBox::Cancel;
    case MessageAnswer::Yes: return QMessageBox::Yes;
    case MessageAnswer::No: return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

// What closing the box without a button means: the negative answer of its set.
MessageAnswer EscapeAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::OkCancel: return MessageAnswer::Cancel;
    case MessageButtons::YesNo: return MessageAnswer::No;
  }
  return MessageAnswer::Ok;
}

#ifdef BREVANE_TEST_SWITCHES
// A test build records every box it shows in the file BREVANE_TEST_MESSAGE_LOG
// names, one line each, caption and text apart by a tab and the text's line feeds
// as "\n": an end-to-end test reads there what the operator reads on the screen,
// which X offers no way to read back.
void RecordBox(const Message& message) {
  const char* path = std::getenv("BREVANE_TEST_MESSAGE_LOG");
  if (!path || !*path) return;
  std::string text;
  for (char c : message.text) {
    if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  std::ofstream(path, std::ios::app) << message.caption << '\t' << text << '\n';
}
#endif

QMessageBox* MakeBox(const Message& message, QWidget* parent) {
#ifdef BREVANE_TEST_SWITCHES
  RecordBox(message);
#endif
  auto* box = new QMessageBox(parent);
  box->setIcon(IconOf(message.icon));
  box->setWindowTitle(QString::fromStdString(message.caption));
  // Texts are shown as they are: a "<" in a path must not turn them into markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(message.text));
  switch (message.buttons) {
    case MessageButtons::Ok: box->setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::OkCancel: box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::YesNo: box->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  box->setDefaultButton(ButtonOf(message.defaultAnswer));
  box->setEscapeButton(box->button(ButtonOf(EscapeAnswer(message.buttons))));
  return box;
}

MessageAnswer AnswerOf(const QMessageBox& box, MessageButtons buttons) {
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    default: return EscapeAnswer(buttons);
  }
}

}  // namespace

QWidget* QtMessages::owner() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (mainWindow_ && mainWindow_->isVisible()) return mainWindow_;
  return QApplication::activeWindow();
}

MessageAnswer QtMessages::ask(const Message& message) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return message.defaultAnswer;
  if (QThread::currentThread() == app->thread()) {
    std::unique_ptr<QMessageBox> box(MakeBox(message, message.owned ? owner() : nullptr));
    box->exec();
    return AnswerOf(*box, message.buttons);
  }

  // From a worker: the box lives on the window thread; the answer comes back once
  // it is closed. If the program ends first, the box's end answers with its
  // negative button so that the worker is never left waiting.
  auto answer = std::make_shared<std::promise<MessageAnswer>>();
  std::future<MessageAnswer> future = answer->get_future();
  QMetaObject::invokeMethod(
      app, [this, message, answer] { open(message, nullptr, [answer](MessageAnswer a) { answer->set_value(a); }); },
      Qt::BlockingQueuedConnection);
  return future.get();
}

QMessageBox* QtMessages::open(const Message& message, QWidget* window, std::function<void(MessageAnswer)> answered) {
  QMessageBox* box = MakeBox(message, window);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(window && message.owned ? Qt::WindowModal : Qt::NonModal);
  auto done = std::make_shared<bool>(false);
  auto call = std::make_shared<std::function<void(MessageAnswer)>>(std::move(answered));
  QObject::connect(box, &QMessageBox::finished, box, [box, message, call, done] {
    if (*done) return;
    *done = true;
    (*call)(AnswerOf(*box, message.buttons));
  });
  QObject::connect(box, &QObject::destroyed, [message, call, done] {
    if (*done) return;
    *done = true;
    (*call)(EscapeAnswer(message.buttons));
  });
  box->show();
  return box;
}

}  // namespace brevane
