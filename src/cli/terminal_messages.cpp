/*
 * Prints each box on the error stream and answers it at once, from --yes or the box's default.
 */
#include "cli/terminal_messages.h"

namespace brevane {

MessageAnswer TerminalMessages::ask(const Message& message) {
  if (!message.caption.empty()) err_ << message.caption << ": ";
  err_ << message.text << '\n';
  switch (message.buttons) {
    case MessageButtons::Ok: return MessageAnswer::Ok;
    case MessageButtons::OkCancel: return assumeYes_ ? MessageAnswer::Ok : message.defaultAnswer;
    case MessageButtons::YesNo: return assumeYes_ ? MessageAnswer::Yes : message.defaultAnswer;
  }
  // Reached only for a buttons value outside the three cases.
  return message.defaultAnswer;
}

}  // namespace brevane
