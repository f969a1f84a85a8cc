#pragma once

#include <string>

namespace brevane {

// The caption every box of the program's own carries; an empty caption lets the
// platform choose its default.
inline constexpr const char* kProgramCaption = "Brevane";

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct Message {
  std::string text;
  std::string caption;  // kProgramCaption or empty
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  MessageAnswer defaultAnswer = MessageAnswer::Ok;
  // Boxes raised by worker threads have no owner, so they block only their worker.
  bool owned = false;

  friend bool operator==(const Message&, const Message&) = default;
};

// Every message box of the program goes through here: the GUI shows a modal box,
// the CLI prints and answers from its flags, tests record and script answers.
class Messages {
 public:
  virtual ~Messages() = default;
  virtual MessageAnswer ask(const Message& message) = 0;
  void show(const Message& message) { ask(message); }
};

// Shorthands for the common shapes.
Message ErrorBox(std::string text, std::string caption = {}, bool owned = false);
Message WarningBox(std::string text, std::string caption = {}, bool owned = false);
Message InfoBox(std::string text, std::string caption = {}, bool owned = false);

// A warning of the program's own over its window: caption "Brevane", owned.
void ShowProgramWarning(Messages& messages, std::string text);

}  // namespace brevane
