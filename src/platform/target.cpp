/*
 * Trims the trailing blanks from identity texts, and lists each field where a reopened device
 * differs from the chosen one.
 */
#include "platform/target.h"

namespace brevane {

std::string_view WithoutPadding(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<IdentityDifference> IdentityDifferences(const DeviceIdentity& chosen, const DeviceIdentity& now) {
  std::vector<IdentityDifference> differences;
  if (chosen.size != now.size) {
    differences.push_back({"size", std::to_string(chosen.size), std::to_string(now.size)});
  }
  auto compare = [&](std::string_view what, const std::string& then, const std::string& today) {
    // A difference keeps both texts untrimmed, as recorded; a chosen text that is empty never
    // differs.
    if (!then.empty() && WithoutPadding(then) != WithoutPadding(today)) differences.push_back({what, then, today});
  };
  compare("vendor", chosen.vendor, now.vendor);
  compare("model", chosen.model, now.model);
  compare("serial number", chosen.serial, now.serial);
  return differences;
}

}  // namespace brevane
