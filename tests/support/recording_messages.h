#pragma once

#include <deque>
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
    std::lock_guard lock(mutex_);
    shown.push_back(message);
    if (answers.empty()) return message.defaultAnswer;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<Message> shown;
  std::deque<MessageAnswer> answers;

 private:
  std::mutex mutex_;
};

}  // namespace brevane::test
