#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/messages.h"

namespace brevane::test {

// Records every box and answers from a script; without a scripted answer a box
// gets its default answer, as if the operator pressed Enter. Worker threads may
// show boxes too, so recording is locked; read `shown` once the workers are done.
class RecordingMessages final : public Messages {
 public:
  RecordingMessages() = default;
  // Tests hand results around by value; a copy gets a lock of its own.
  RecordingMessages(const RecordingMessages& other) : shown(other.shown), answers(other.answers) {}
  RecordingMessages(RecordingMessages&& other) noexcept
      : shown(std::move(other.shown)), answers(std::move(other.answers)) {}
  MessageAnswer ask(const Message& message) override {
    MessageAnswer answer = message.defaultAnswer;
    {
      std::lock_guard lock(mutex_);
      shown.push_back(message);
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
    }
    // Unlocked: a hook that runs the event loop may see the next box asked.
    if (onAsk) onAsk(message);
    return answer;
  }
  std::vector<Message> shown;
  std::deque<MessageAnswer> answers;
  // Called with each box once it is recorded, before it is answered: a test acts
  // at the box's moment (looks at a window while a question is open, changes the
  // world behind the program's back).
  std::function<void(const Message&)> onAsk;

 private:
  std::mutex mutex_;
};

}  // namespace brevane::test
