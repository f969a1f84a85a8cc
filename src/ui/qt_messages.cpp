#include "ui/qt_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <future>
#include <memory>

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

QMessageBox* MakeBox(const Message& message, QWidget* parent) {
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
      app,
      [message, answer] {
        QMessageBox* box = MakeBox(message, nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        auto answered = std::make_shared<bool>(false);
        QObject::connect(box, &QMessageBox::finished, box, [box, message, answer, answered] {
          if (*answered) return;
          *answered = true;
          answer->set_value(AnswerOf(*box, message.buttons));
        });
        QObject::connect(box, &QObject::destroyed, [message, answer, answered] {
          if (*answered) return;
          *answered = true;
          answer->set_value(EscapeAnswer(message.buttons));
        });
        box->show();
      },
      Qt::BlockingQueuedConnection);
  return future.get();
}

}  // namespace brevane
