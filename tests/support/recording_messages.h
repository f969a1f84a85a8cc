#pragma once

#include <deque>
#include <vector>

#include "platform/messages.h"

namespace brevane::test {

// Records every box and answers from a script; without a scripted answer a box
// gets its default answer, as if the operator pressed Enter.
class RecordingMessages final : public Messages {
 public:
  MessageAnswer ask(const Message& message) override {
    shown.push_back(message);
    if (answers.empty()) return message.defaultAnswer;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<Message> shown;
  std::deque<MessageAnswer> answers;
};

}  // namespace brevane::test
