#pragma once

#include <ostream>

#include "platform/messages.h"

namespace brevane {

// Message boxes for a terminal: printed to the error stream as "caption: text".
// Questions take the answer the flags gave (--yes answers Yes and OK), else the
// box's default answer, so nothing ever waits for a keyboard.
class TerminalMessages final : public Messages {
 public:
  TerminalMessages(std::ostream& err, bool assumeYes) : err_(err), assumeYes_(assumeYes) {}
  MessageAnswer ask(const Message& message) override;

 private:
  std::ostream& err_;
  bool assumeYes_;
};

}  // namespace brevane
