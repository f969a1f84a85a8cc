/*
 * Checks the values of the appliance editor. There are hostname, dotted-quad, MAC, IPv4 address,
 * mask and gateway, password, TAK and file checks. ValidateEditorField picks the rule for one
 * field and skips it when the record's type, the ISO level or the editing context makes the field
 * unused. ValidateApplianceForStore runs the field check for every field value from 0 through
 * ScriptFile at the Store moment and collects each message with its field. The list and original
 * MAC in the context let a record keep its own MAC without counting it as a duplicate.
 */
#include "autoconf/validation.h"

#include <filesystem>
#include <system_error>

namespace brevane {

namespace text = validation_text;

namespace {

// Only space, tab and line feed count; a carriage return is judged as an odd character.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An octet closed by "." or the end of the text in a strict dotted quad.
bool OctetIsStrict(std::int64_t value, int digits) {
  // Leading zeros are refused: "0" and "255" pass; "01", "010", "256" and an empty octet fail.
  if (digits == 0 || value > 255) return false;
  if (value < 10 && digits > 1) return false;
  if (value < 100 && digits > 2) return false;
  return true;
}

}  // namespace

HostnameCheck validateHostname(std::string_view name) {
  if (name.empty()) return {};
  // An empty name was accepted above, before any of these checks.
  if (name.size() > 255) return {HostnameVerdict::Invalid, text::kHostnameTooLong};
  if (IsBlank(name.back())) return {HostnameVerdict::Invalid, text::kHostnameLastCharacter};
  if (isDottedQuad(name)) return {HostnameVerdict::Address, text::kHostnameIsAddress};
  bool partStart = true;
  // '_' may stand anywhere. A '-' or '.' may not start a part, so "-a", ".a" and "a..b" are
  // refused, while "a-b.c" passes.
  for (char c : name) {
    if (IsDigit(c) || IsUpper(c) || IsLower(c) || c == '_') {
      // passes anywhere
    } else if (c == '-' || c == '.') {
      if (partStart) return {HostnameVerdict::Invalid, text::kHostnamePartStart};
    } else {
      return {HostnameVerdict::Invalid, text::kHostnameOddCharacters};
    }
    partStart = c == '.';
  }
  if (name.back() == '-' || name.back() == '.') return {HostnameVerdict::Invalid, text::kHostnameEnd};
  return {};
}

bool isDottedQuad(std::string_view text) {
  if (text.empty() || IsBlank(text.front()) || IsBlank(text.back()) || text.size() > 16) return false;
  std::int64_t value = 0;
  int digits = 0;
  int dots = 0;
  for (char c : text) {
    if (IsDigit(c)) {
      value = value * 10 + (c - '0');
      ++digits;
    } else if (c == '.') {
      if (!OctetIsStrict(value, digits)) return false;
      ++dots;
      value = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  // Exactly three dots are needed: "1.2.3" and "1.2.3.4.5" fail, and the last octet gets the same
  // strict check.
  return dots == 3 && OctetIsStrict(value, digits);
}

bool validateMacSyntax(std::string_view text) {
  // Colons must stand at positions 2, 5, 8, 11 and 14; hex digits may be of either case.
  if (text.size() != 17) return false;
  bool allZero = true;
  bool allUpperF = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i % 3 == 2) {
      if (c != ':') return false;
      continue;
    }
    if (!IsHexDigit(c)) return false;
    allZero = allZero && c == '0';
    allUpperF = allUpperF && c == 'F';
  }
  // The all-ones check looks only at upper-case 'F'.
  return !allZero && !allUpperF;
}

bool macInUse(const std::vector<ApplianceConfig>& list, std::string_view mac) {
  for (const ApplianceConfig& record : list) {
    // The comparison is exact, so MACs that differ only in letter case do not clash.
    if (record.mac == mac) return true;
  }
  return false;
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t result = 0;
  std::size_t pos = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    unsigned value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (pos == start || value > 255) return std::nullopt;
    result = (result << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return result;
}

bool validateAddress(std::string_view text) {
  std::optional<std::uint32_t> address = ParseIpv4(text);
  if (!address) return false;
  return *address != 0xFFFFFFFFu && *address != 0 && (*address & 0xFFu) != 0;
}

bool validateSubnetMask(std::string_view text) {
  std::optional<std::uint32_t> mask = ParseIpv4(text);
  if (!mask || *mask == 0) return false;
  // Ones then zeros: the inverted mask plus one is a power of two (or wraps to 0).
  std::uint32_t hostPart = ~*mask;
  return (hostPart & (hostPart + 1)) == 0;
}

std::optional<std::string> validateGateway(std::string_view gateway, std::string_view address, std::string_view mask) {
  if (gateway.empty()) return std::nullopt;
  if (!validateAddress(gateway)) return text::kAddress;
  // Without an address there is nothing to compare against, so any well-formed gateway passes.
  if (address.empty()) return std::nullopt;
  if (gateway == address) return text::kGatewayEqualsAddress;
  if (!mask.empty()) {
    // Text that does not parse counts as all ones, the value the platform's parser
    // gives for it.
    std::uint32_t m = ParseIpv4(mask).value_or(0xFFFFFFFFu);
    std::uint32_t a = ParseIpv4(address).value_or(0xFFFFFFFFu);
    std::uint32_t g = ParseIpv4(gateway).value_or(0xFFFFFFFFu);
    if ((m & a) != (m & g)) return text::kGatewaySubnet;
  }
  return std::nullopt;
}

std::optional<std::string> validatePassword(std::string_view text) {
  std::size_t n = text.size();
  // Allowed lengths run from 6 to 127 bytes.
  if (n <= 5) return text::kPasswordShort;
  if (n >= 128) return text::kPasswordLong;
  bool palindrome = true;
  for (std::size_t i = 0; i < n / 2; ++i) {
    if (text[i] != text[n - 1 - i]) {
      palindrome = false;
      break;
    }
  }
  // "abccba" and "aaaaaa" are refused.
  if (palindrome) return text::kPasswordPalindrome;
  bool upper = false, lower = false, digit = false, other = false;
  for (char c : text) {
    if (IsUpper(c)) {
      upper = true;
    } else if (IsLower(c)) {
      lower = true;
    } else if (IsDigit(c)) {
      digit = true;
    } else {
      other = true;
    }
  }
  // At least two classes are needed: "abcdefg" fails and "abcdef1" passes. Non-ASCII bytes count
  // as other.
  if (int(upper) + int(lower) + int(digit) + int(other) < 2) return text::kPasswordSimple;
  return std::nullopt;
}

bool validateTak(std::string_view text) {
  return text.size() >= 4 && text.size() <= field_limit::kTak;
}

bool IsAsciiText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 128) return false;
  }
  return true;
}

bool IsExistingFile(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  // A failed status lookup, such as a denied one, counts as no file, and so does a directory.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

namespace {

std::optional<std::string> Fails(bool passes, const char* message) {
  if (passes) return std::nullopt;
  return std::string(message);
}

bool NetworkBlank(const ApplianceConfig& r) {
  return r.ipv4.empty() && r.subnet.empty() && r.defaultGw.empty();
}

// A custom first-time record may leave the whole network to its file.
bool NetworkRulesApply(const ApplianceConfig& r) {
  // Example: a CustomFtw record with all three network boxes empty skips the address and mask
  // rules; one filled box brings both back.
  return !(r.type == DeploymentType::CustomFtw && NetworkBlank(r));
}

// The OS password pair is judged at level 2 and above, never against a stored hash or
// the untouched default password, and for a custom first-time record only once
// either box holds something.
bool PasswordRulesApply(const ApplianceDraft& draft, const EditorContext& context) {
  if (context.level < 2 || context.storedHash || context.defaultShown) return false;
  if (draft.record.type != DeploymentType::CustomFtw) return true;
  return !draft.record.password.empty() || !draft.passwordConfirm.empty();
}

bool AdminRulesApply(const ApplianceConfig& r, const EditorContext& context) {
  return context.level >= 3 && TypeUsesAdmin(r.type);
}

}  // namespace

std::optional<std::string> ValidateEditorField(EditorField field, const ApplianceDraft& draft,
                                               const EditorContext& context, RuleMoment moment) {
  const ApplianceConfig& r = draft.record;
  switch (field) {
    case EditorField::Mac: {
      // The catch-all record's label skips every MAC check.
      if (r.mac == kCatchAllLabel) return std::nullopt;
      if (!validateMacSyntax(r.mac)) return text::kMacSyntax;
      // Without a list the duplicate check is skipped.
      const bool unchanged = !context.isNew && r.mac == context.originalMac;
      return Fails(unchanged || !context.list || !macInUse(*context.list, r.mac), text::kMacInUse);
    }
    case EditorField::Tak:
      if (!r.hasTak || !TypeUsesTak(r.type)) return std::nullopt;
      return Fails(validateTak(r.tak), text::kTak);
    case EditorField::TakConfirm:
      if (!r.hasTak || !TypeUsesTak(r.type)) return std::nullopt;
      return Fails(r.tak == draft.takConfirm, text::kTakConfirm);
    case EditorField::ConfigFile:
      if (r.type != DeploymentType::CustomFtw) return std::nullopt;
      return Fails(IsExistingFile(r.configFile), text::kFileNotFound);
    case EditorField::AdminName:
      if (!AdminRulesApply(r, context)) return std::nullopt;
      return Fails(!r.adminName.empty(), text::kAdminName);
    case EditorField::AdminPassword:
      if (!AdminRulesApply(r, context) || !r.hasAdminPassword) return std::nullopt;
      return Fails(!r.adminPassword.empty(), text::kAdminPassword);
    case EditorField::AdminPasswordConfirm:
      if (!AdminRulesApply(r, context) || !r.hasAdminPassword) return std::nullopt;
      return Fails(r.adminPassword == draft.adminPasswordConfirm, text::kAdminPasswordConfirm);
    case EditorField::Hostname: {
      HostnameCheck host = validateHostname(r.hostname);
      if (host.verdict == HostnameVerdict::Valid) return std::nullopt;
      return host.message.empty() ? text::kHostnameInvalid : host.message;
    }
    case EditorField::Address:
      if (!NetworkRulesApply(r)) return std::nullopt;
      return Fails(validateAddress(r.ipv4), text::kAddress);
    case EditorField::SubnetMask:
      if (!NetworkRulesApply(r)) return std::nullopt;
      return Fails(validateSubnetMask(r.subnet), text::kSubnetMask);
    // The gateway is always checked, but an empty gateway passes, so a blank CustomFtw network
    // still passes.
    case EditorField::Gateway: return validateGateway(r.defaultGw, r.ipv4, r.subnet);
    case EditorField::Password:
      if (!PasswordRulesApply(draft, context)) return std::nullopt;
      // This matters only when the confirm box holds text and the password is empty. Leaving the
      // field shows nothing, while storing reports the password as too short.
      if (moment == RuleMoment::Leave && r.type == DeploymentType::CustomFtw && r.password.empty()) {
        return std::nullopt;
      }
      return validatePassword(r.password);
    case EditorField::PasswordConfirm:
      if (!PasswordRulesApply(draft, context)) return std::nullopt;
      return Fails(r.password == draft.passwordConfirm, text::kPasswordConfirm);
    case EditorField::ScriptFile:
      if (!r.hasScript) return std::nullopt;
      return Fails(IsExistingFile(r.scriptFile), text::kFileNotFound);
  }
  return std::nullopt;
}

std::vector<FieldError> ValidateApplianceForStore(const ApplianceDraft& draft, const EditorContext& context) {
  std::vector<FieldError> errors;
  // The order of the enum sets the order of the returned errors.
  for (int i = 0; i <= static_cast<int>(EditorField::ScriptFile); ++i) {
    const auto field = static_cast<EditorField>(i);
    if (auto message = ValidateEditorField(field, draft, context, RuleMoment::Store)) {
      errors.push_back({field, std::move(*message)});
    }
  }
  return errors;
}

}  // namespace brevane
