/*
 * Builds Message values for the three icon kinds through one helper, which leaves buttons and the
 * default answer at Ok.
 */
#include "platform/messages.h"

#include <utility>

namespace brevane {

namespace {
Message Box(std::string text, std::string caption, bool owned, MessageIcon icon) {
  Message m;
  m.text = std::move(text);
  m.caption = std::move(caption);
  m.icon = icon;
  m.owned = owned;
  return m;
}
}  // namespace

Message ErrorBox(std::string text, std::string caption, bool owned) {
  return Box(std::move(text), std::move(caption), owned, MessageIcon::Error);
}
Message WarningBox(std::string text, std::string caption, bool owned) {
  return Box(std::move(text), std::move(caption), owned, MessageIcon::Warning);
}
Message InfoBox(std::string text, std::string caption, bool owned) {
  return Box(std::move(text), std::move(caption), owned, MessageIcon::Information);
}

// The answer from ask is discarded by show, so this warning cannot be cancelled.
void ShowProgramWarning(Messages& messages, std::string text) {
  messages.show(WarningBox(std::move(text), kProgramCaption, true));
}

}  // namespace brevane
