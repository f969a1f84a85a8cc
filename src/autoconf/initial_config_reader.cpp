/*
 * Turns the XML of initial.config into appliance records and hotfix paths, and also reads the
 * older XML form saved by earlier versions. ParseInitialConfig loads the bytes with pugixml,
 * collects hotfix file names below the package folder, then hands each appliance element to
 * BuildAppliance. BuildAppliance checks every element against the ISO's level and the record's
 * type and gives back the first refusal, which stops the whole parse. The Read and Import wrappers
 * read the file, capped at kMaxConfigFileBytes, before parsing. The legacy reader fills a local
 * list and replaces the caller's list only once every element has passed.
 */
#include "autoconf/initial_config_reader.h"

#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <pugixml.hpp>

#include "platform/file_system.h"
#include "platform/messages.h"

namespace brevane {

namespace {

// Texts for the error boxes. kParseFailed also stands for a file that cannot be read, so a missing
// file and broken XML look alike to the operator.
constexpr const char* kParseFailed = "Fail to parse: \"initial.config\"";
constexpr const char* kUnknownType = "Fail to parse: \"initial.config\": unknown configuration type";
constexpr const char* kConfigOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that is not custom configuration conatin a config "
    "attribute";
constexpr const char* kTakOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that does not use TAK contain TAK";
constexpr const char* kAdminNameOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that does not use admin name contain admin name";
constexpr const char* kAdminPassOnWrongType =
    "Fail to parse \"initial.config\": a appliance with a type that does not use admin password contain admin "
    "password";
constexpr const char* kUnsupportedFeatures =
    "Fail to parse:\"initial.config\": configuration contain features that are not supported for the current ISO";
// Legacy refusals and the notice shown after every successful legacy import.
constexpr const char* kLegacyTooNew =
    "You can only open xml files created by older version of Brevane, for newer version open zip file.";
constexpr const char* kLegacyInterface = "We no longer support selecting managment interface.";
constexpr const char* kLegacyPasswordNotice =
    "The password will be the default value: \"velka\" you must set the password to other value.";

// Only used as the cut length for the legacy interface text; any non-empty value refuses the file,
// so the exact length matters only for very long values.
constexpr std::size_t kLegacyInterfaceCapacity = 33;

bool Load(pugi::xml_document& doc, std::string_view bytes) {
  // Default options and automatic encoding detection: a file saved as UTF-16 with
  // a byte-order mark reads the same as its UTF-8 twin.
  return doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
}

// A text of the document as it lands in a record field: decoded as UTF-8 (bytes
// that are no UTF-8 are dropped, as a wide-character parse drops them), re-encoded,
// and cut to the field's capacity.
std::string Take(const char* text, std::size_t capacity) {
  return CutToField(pugi::as_utf8(pugi::as_wide(text)), capacity);
}

std::string Take(const char* text) {
  return pugi::as_utf8(pugi::as_wide(text));
}

// "pkg" becomes "pkg/", and "pkg/" stays as it is. An empty folder stays empty, so the built paths
// become relative, such as "hotfixes/a.bin".
std::string FolderPrefix(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

// "00:1A:2B:3C:4D:5E" gives "001A2B3C4D5E", the name of the appliance's subfolder in the package.
std::string WithoutColons(std::string_view mac) {
  std::string out;
  for (char c : mac) {
    if (c != ':') out += c;
  }
  return out;
}

// Builds one record from an appliance element; gives the failure message, if any.
std::optional<std::string> BuildAppliance(const pugi::xml_node& node, const InitialConfigRead& request,
                                          const std::string& folder, ApplianceConfig& r) {
  // Below level 2 only a Manual record with network values is accepted; every form-2 element is
  // refused as unsupported.
  const bool below2 = request.level < 2;
  clearRecord(r, request.level);
  r.mac = Take(node.attribute("mac").value(), field_limit::kMac);
  std::string typeText = Take(node.attribute("type").value());
  // The subfolder comes from the MAC as cut to its field, so with folder "pkg/" the script path is
  // "pkg/001A2B3C4D5E/script".
  const std::string subfolder = folder + WithoutColons(r.mac);

  // The script check comes before the type is looked up. At level 1 an element with a script and
  // an unknown type therefore reports unsupported features, not the unknown type.
  if (node.child("script")) {
    if (below2) return kUnsupportedFeatures;
    r.hasScript = true;
    r.scriptFile = subfolder + "/script";
  }
  std::optional<DeploymentType> type = typeFromKeyword(typeText);
  if (!type) return kUnknownType;
  r.type = *type;
  if (below2 && r.type != DeploymentType::Manual) return kUnsupportedFeatures;

  // The element's content is ignored; only its presence counts, and the file name is fixed.
  if (node.child("config")) {
    if (below2) return kUnsupportedFeatures;
    if (r.type != DeploymentType::CustomFtw) return kConfigOnWrongType;
    r.configFile = subfolder + "/config_system.cfg";
  }
  if (pugi::xml_node tak = node.child("tak")) {
    if (below2) return kUnsupportedFeatures;
    if (!TypeUsesTak(r.type)) return kTakOnWrongType;
    r.tak = Take(tak.child_value(), field_limit::kTak);
    r.hasTak = true;
  }
  if (pugi::xml_node name = node.child("admin_name")) {
    if (below2) return kUnsupportedFeatures;
    if (!TypeUsesAdmin(r.type)) return kAdminNameOnWrongType;
    // At level 2 the admin elements pass the checks but their values are dropped; only level 3 and
    // above keeps them.
    if (request.level >= 3) r.adminName = Take(name.child_value(), field_limit::kAdminName);
  }
  if (pugi::xml_node pass = node.child("admin_pass")) {
    if (below2) return kUnsupportedFeatures;
    if (!TypeUsesAdmin(r.type)) return kAdminPassOnWrongType;
    if (request.level >= 3) {
      r.adminPassword = Take(pass.child_value(), field_limit::kAdminPassword);
      r.hasAdminPassword = true;
    }
  }
  if (pugi::xml_node upload = node.child("upload_info")) {
    if (below2) return kUnsupportedFeatures;
    std::string_view value = upload.child_value();
    // Only the exact texts "true" and "false" count; "True" or " true" leave the value Unset.
    r.uploadInfo = value == "true" ? UploadInfo::True : value == "false" ? UploadInfo::False : UploadInfo::Unset;
  }
  if (pugi::xml_node host = node.child("hostname")) {
    if (below2) return kUnsupportedFeatures;
    r.hostname = Take(host.child_value(), field_limit::kHostname);
  }
  // A missing child gives an empty text, so the network fields are always set, possibly to "".
  r.ipv4 = Take(node.child_value("ipv4"), field_limit::kAddress);
  r.subnet = Take(node.child_value("subnet"), field_limit::kAddress);
  r.defaultGw = Take(node.child_value("default_gw"), field_limit::kAddress);

  // A password element holds a hash and is kept as such. Without one, types other than CustomFtw
  // get the default password, and a CustomFtw record keeps what clearRecord left.
  if (!below2) {
    if (pugi::xml_node password = node.child("password")) {
      r.password = Take(password.child_value(), field_limit::kPassword);
      r.passwordIsHash = true;
    } else if (r.type != DeploymentType::CustomFtw) {
      r.password = kDefaultPassword;
    }
  }
  return std::nullopt;
}

// Reads a decimal number the way it is written in files, whatever the locale.
double DecimalValue(std::string_view text) {
  // from_chars accepts neither leading white space nor a '+', so both are stripped first: " +1.0"
  // reads as 1.0.
  while (!text.empty() &&
         (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  // Text that does not parse gives 0, so an unreadable "ver" passes the version check.
  return error == std::errc() ? value : 0;
}

}  // namespace

bool ParseInitialConfig(std::string_view bytes, const InitialConfigRead& request, Messages& messages,
                        std::vector<std::string>& hotfixes, std::vector<ApplianceConfig>& appliances) {
  // Every refusal goes through here: the message is shown, and appliances added before the failing
  // element are dropped with the rest of the list.
  auto fail = [&](const char* message) {
    messages.show(ErrorBox(message, kProgramCaption, true));
    appliances.clear();
    return false;
  };
  pugi::xml_document doc;
  if (!Load(doc, bytes)) return fail(kParseFailed);
  const std::string folder = FolderPrefix(request.folder);
  // Without a "config" root this is a null node, and pugixml's lookups on it give null nodes, so
  // nothing is read and the parse still succeeds.
  pugi::xml_node config = doc.child("config");

  // A hotfix list is refused below level 2 only when it is present and hotfixes were asked for.
  if (request.hotfixes) {
    if (pugi::xml_node list = config.child("hotfixes")) {
      if (request.level < 2) return fail(kUnsupportedFeatures);
      for (pugi::xml_node hotfix = list.first_child(); hotfix; hotfix = hotfix.next_sibling()) {
        // Text and comment nodes between the hotfix elements are skipped; each element's text is a
        // file name below "hotfixes/".
        if (hotfix.type() != pugi::node_element) continue;
        hotfixes.push_back(folder + "hotfixes/" + Take(hotfix.child_value()));
      }
    }
  }
  if (request.appliances) {
    for (pugi::xml_node node : config.child("appliances").children("appliance")) {
      ApplianceConfig record;
      if (std::optional<std::string> message = BuildAppliance(node, request, folder, record)) {
        return fail(message->c_str());
      }
      appliances.push_back(std::move(record));
    }
  }
  return true;
}

bool ReadInitialConfig(Messages& messages, FileSystem& fs, std::string_view configPath,
                       const InitialConfigRead& request, std::vector<std::string>& hotfixes,
                       std::vector<ApplianceConfig>& appliances) {
  std::string bytes;
  // A nonzero result is a read error or a file over the size cap.
  if (fs.readFile(configPath, bytes, kMaxConfigFileBytes) != 0) {
    messages.show(ErrorBox(kParseFailed, kProgramCaption, true));
    appliances.clear();
    return false;
  }
  return ParseInitialConfig(bytes, request, messages, hotfixes, appliances);
}

bool ParseLegacyConfig(std::string_view bytes, int level, Messages& messages,
                       std::vector<ApplianceConfig>& appliances) {
  pugi::xml_document doc;
  // Unparsable XML and, below, a script element refuse the file without any message.
  if (!Load(doc, bytes)) return false;
  pugi::xml_node config = doc.child("config");
  if (config.child("script")) return false;
  if (pugi::xml_attribute ver = config.attribute("ver")) {
    // "1.0" and "1.00001" pass; "1.1" or "2.0" is refused with the too-new message.
    if (DecimalValue(ver.value()) > 1.0001) {
      messages.show(ErrorBox(kLegacyTooNew, kProgramCaption, true));
      return false;
    }
  }
  // Records are gathered here, so a refusal part way leaves the caller's list untouched.
  std::vector<ApplianceConfig> read;
  for (pugi::xml_node node : config.children("appliance")) {
    ApplianceConfig r = EmptyRecord(level);
    r.mac = Take(node.attribute("mac").value(), field_limit::kMac);
    r.ipv4 = Take(node.child_value("ipv4"), field_limit::kAddress);
    r.subnet = Take(node.child_value("subnet"), field_limit::kAddress);
    r.defaultGw = Take(node.child_value("default_gw"), field_limit::kAddress);
    // Any interface value refuses the whole file, even when earlier appliances were fine.
    if (!Take(node.child_value("interface"), kLegacyInterfaceCapacity).empty()) {
      messages.show(ErrorBox(kLegacyInterface, kProgramCaption, true));
      return false;
    }
    if (level >= 2) r.password = kDefaultPassword;
    read.push_back(std::move(r));
  }
  // The catch-all record is appended at the end only when no record read carries its MAC.
  bool hasCatchAll = false;
  for (const ApplianceConfig& r : read) hasCatchAll = hasCatchAll || r.mac == kCatchAllMac;
  if (!hasCatchAll) read.push_back(DefaultRecord(level));
  appliances = std::move(read);
  messages.show(WarningBox(kLegacyPasswordNotice, kProgramCaption, true));
  return true;
}

bool ImportLegacyConfig(Messages& messages, FileSystem& fs, std::string_view path, int level,
                        std::vector<ApplianceConfig>& appliances) {
  std::string bytes;
  if (fs.readFile(path, bytes, kMaxConfigFileBytes) != 0) return false;
  return ParseLegacyConfig(bytes, level, messages, appliances);
}

}  // namespace brevane
