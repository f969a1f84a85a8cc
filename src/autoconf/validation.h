#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autoconf/appliance_config.h"

namespace brevane {

// The rules an appliance record must pass, free of any window: each gives its
// verdict and the exact text the editor shows beside the field.

namespace validation_text {
inline constexpr const char* kHostnameTooLong = "hostname invalid: too long";
inline constexpr const char* kHostnameLastCharacter = "hostname invalid: invalid last character";
inline constexpr const char* kHostnameIsAddress = "invalid hostname: hostname is ipv4 address";
inline constexpr const char* kHostnamePartStart =
    "hostname invalid: '.' or '-' not allowed at start of a name or name part";
inline constexpr const char* kHostnameOddCharacters = "hostname invalid: odd characters not allowed";
inline constexpr const char* kHostnameEnd = "hostname invalid: names not allowed to end with '.' or '-'";
inline constexpr const char* kHostnameInvalid = "invalid hostname";
inline constexpr const char* kMacSyntax = "Invalid hardware address: must be six octets delimited by ':'";
inline constexpr const char* kMacInUse = "The MAC address already defined";
inline constexpr const char* kAddress = "Invalid IPv4 address";
inline constexpr const char* kSubnetMask = "Invalid subnet mask";
inline constexpr const char* kGatewayEqualsAddress = "Default Gateway and IPv4 should be diffrent ip addresses";
inline constexpr const char* kGatewaySubnet = "Default Gateway and IPv4 address are not in the same subnet";
inline constexpr const char* kPasswordShort = "Password must be 6 characters at least";
inline constexpr const char* kPasswordLong = "Password must be less then 128 characters.";
inline constexpr const char* kPasswordPalindrome = "Password must not be a palindrome.";
inline constexpr const char* kPasswordSimple =
    "Password is not complex enough. Try mixing more different kinds of characters.";
inline constexpr const char* kPasswordConfirm = "Password does not match the confirm password";
inline constexpr const char* kTak = "TAK must be a string with 4 to 255 characters";
inline constexpr const char* kTakConfirm = "TAK does not match the confirm TAK";
inline constexpr const char* kAdminName = "Admin name cannot be blank";
inline constexpr const char* kAdminPassword = "Admin passowrd cannot be blank";
inline constexpr const char* kAdminPasswordConfirm = "Admin password does not match the confirm password";
inline constexpr const char* kFileNotFound = "Error: file not found";
inline constexpr const char* kAsciiOnly = "Only ascii characters are allowed";
}  // namespace validation_text

enum class HostnameVerdict { Valid, Address, Invalid };
struct HostnameCheck {
  HostnameVerdict verdict = HostnameVerdict::Valid;
  std::string message;  // empty when valid
};
HostnameCheck validateHostname(std::string_view text);

// A strict dotted quad: four decimal octets of at most 255 without leading zeros.
bool isDottedQuad(std::string_view text);

bool validateMacSyntax(std::string_view text);
bool macInUse(const std::vector<ApplianceConfig>& list, std::string_view mac);

// Four dotted decimal octets of 0 to 255, as a 32-bit value with the first octet
// most significant; nothing else is accepted (no blanks, signs or other bases).
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

// An address a host may have: not 0.0.0.0, not 255.255.255.255, fourth octet not 0.
bool validateAddress(std::string_view text);
// A run of ones followed only by zeros, not all zeros.
bool validateSubnetMask(std::string_view text);
// Blank texts are empty. Returns the message, or nothing when valid.
std::optional<std::string> validateGateway(std::string_view gateway, std::string_view address, std::string_view mask);
std::optional<std::string> validatePassword(std::string_view text);
bool validateTak(std::string_view text);
// Every byte below 128 (the hostname, password, TAK and administrator fields).
bool IsAsciiText(std::string_view text);
// An existing file of the host that is not a directory.
bool IsExistingFile(const std::string& path);

// The fields of the appliance editor, in the order its OK button checks them.
enum class EditorField {
  Mac,
  Tak,
  TakConfirm,
  ConfigFile,
  AdminName,
  AdminPassword,
  AdminPasswordConfirm,
  Hostname,
  Address,
  SubnetMask,
  Gateway,
  Password,
  PasswordConfirm,
  ScriptFile,
};

struct FieldError {
  EditorField field;
  std::string message;
  friend bool operator==(const FieldError&, const FieldError&) = default;
};

// What the editor holds when OK is pressed: the record as its controls show it (mac
// is the MAC box text, "Any" for the catch-all record; type is the chosen type;
// hasTak, hasAdminPassword and hasScript are the three check boxes; blank address
// controls are empty texts) and the three confirmation boxes.
struct ApplianceDraft {
  ApplianceConfig record;
  std::string passwordConfirm;
  std::string takConfirm;
  std::string adminPasswordConfirm;
};

struct EditorContext {
  int level = 2;  // the ISO's autoConfigVersion
  bool isNew = true;
  // For an existing record: the MAC text the editor opened with. The uniqueness
  // search is skipped while the box still holds it.
  std::string originalMac;
  bool storedHash = false;    // the password boxes stand for a stored hash
  bool defaultShown = false;  // the password boxes show the untouched default password
  const std::vector<ApplianceConfig>* list = nullptr;
};

// When a rule judges a field. OK judges the record about to be stored. Leaving a box
// judges the field while the operator is still filling the window in: under
// "Advanced" an empty OS password is not judged yet (the password is optional there,
// and the operator may not have reached it), although OK judges it once the
// confirmation holds something.
enum class RuleMoment { Store, Leave };

// The verdict of one field's rule on the draft: its message, or nothing when the field
// passes or its rule does not apply to this record. The editor's OK and its leaving a
// box both ask here, so that the two never disagree beyond the moment's leniency.
std::optional<std::string> ValidateEditorField(EditorField field, const ApplianceDraft& draft,
                                               const EditorContext& context, RuleMoment moment);

// Runs every rule the editor applies before it stores a record and returns each
// failing field with its message, in the editor's order. Empty means the record may
// be stored.
std::vector<FieldError> ValidateApplianceForStore(const ApplianceDraft& draft, const EditorContext& context);

}  // namespace brevane
