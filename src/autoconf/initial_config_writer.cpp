#include "autoconf/initial_config_writer.h"

#include <cstdint>
#include <memory>
#include <span>

#include "autoconf/configuration.h"
#include "autoconf/password_hash.h"
#include "base/xml_escape.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/system_error.h"

namespace brevane {

namespace {

// One child element of an appliance on its own line. Every value is escaped, also
// those the editor keeps free of markup characters: file names and values read back
// from a package may hold "&" or "<", and written raw they would break the file. The
// file is read as UTF-8, so 8-bit values are converted and stray controls dropped.
void Element(std::string& out, std::string_view name, std::string_view value) {
  out += "\t\t\t<";
  out += name;
  out += '>';
  out += XmlText(value);
  out += "</";
  out += name;
  out += ">\n";
}

}  // namespace

std::string FormatAppliance(const ApplianceConfig& r, InitialConfigForm form, int level) {
  const bool v2 = form == InitialConfigForm::V2;
  std::string out = "\t\t<appliance mac=\"" + XmlText(r.mac) + "\"";
  if (v2) out += " type=\"" + XmlText(typeKeyword(r.type)) + "\"";
  out += ">\n";
  if (r.hasTak && TypeUsesTak(r.type)) Element(out, "tak", r.tak);
  if (level >= 3 && TypeUsesAdmin(r.type)) {
    Element(out, "admin_name", r.adminName);
    if (r.hasAdminPassword) Element(out, "admin_pass", r.adminPassword);
  }
  if (v2 && !r.hostname.empty()) Element(out, "hostname", r.hostname);
  if (!r.ipv4.empty()) Element(out, "ipv4", r.ipv4);
  if (!r.subnet.empty()) Element(out, "subnet", r.subnet);
  if (!r.defaultGw.empty()) Element(out, "default_gw", r.defaultGw);
  if (!v2) Element(out, "interface", "");
  if (v2 && !r.password.empty()) {
    std::string crypt, pbkdf2;
    bool isDefault = false;
    if (r.passwordIsHash) {
      // A hash read back from a file is kept; its clear text is unknown, so no
      // maintenance hash can be made for it.
      crypt = r.password;
      isDefault = Md5CryptVerify(kDefaultPassword, r.password);
    } else {
      crypt = Md5CryptHash(r.password);
      pbkdf2 = Pbkdf2Hash(r.password);
      isDefault = r.password == kDefaultPassword;
    }
    Element(out, "password", crypt);
    Element(out, "maintenance_hash", pbkdf2);
    Element(out, "change_password", isDefault ? "true" : "false");
  }
  if (r.type == DeploymentType::CustomFtw) Element(out, "config", BaseName(r.configFile));
  if (r.hasScript) Element(out, "script", BaseName(r.scriptFile));
  if (r.uploadInfo == UploadInfo::True) Element(out, "upload_info", "true");
  if (r.uploadInfo == UploadInfo::False) Element(out, "upload_info", "false");
  out += "\t\t</appliance>\n";
  return out;
}

std::string BuildInitialConfig(const InitialConfigWrite& options, int level, const std::vector<std::string>& hotfixes,
                               const std::vector<ApplianceConfig>& appliances) {
  const bool v2 = options.form == InitialConfigForm::V2;
  std::string out = v2 ? "<config ver=\"2.0\">\n" : "<config ver=\"1.0\">\n";
  if (options.debug) out += "\t<debug_mode>1</debug_mode>\n";
  if (options.hotfixes && !hotfixes.empty()) {
    out += "\t<hotfixes>\n";
    for (const std::string& path : hotfixes) out += "\t\t<hotfix>" + XmlText(BaseName(path)) + "</hotfix>\n";
    out += "\t</hotfixes>\n";
  }
  if (v2) out += "\t<appliances>\n";
  if (options.appliances) {
    for (const ApplianceConfig& record : appliances) out += FormatAppliance(record, options.form, level);
  }
  if (v2) out += "\t</appliances>\n";
  out += "</config>\n";
  return out;
}

bool WriteInitialConfig(Messages& messages, FileSystem& fs, std::string_view path, const Configuration& state,
                        const InitialConfigWrite& options, std::string_view shownRoot) {
  if (!state.enabled) return false;
  const std::string shown = std::string(shownRoot) + std::string(path);
  std::unique_ptr<WritableFile> file;
  if (int error = fs.createFile(path, file)) {
    messages.show(ErrorBox("Fail to create: " + shown + " file.\n" + SystemErrorText(error), "", true));
    return false;
  }
  std::string text = BuildInitialConfig(options, state.level, state.hotfixes, state.appliances);
  int error = file->write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // A write error may only surface when the data is flushed on closing.
  int closeError = file->close();
  if (!error) error = closeError;
  if (error) {
    messages.show(ErrorBox("Fail to write into: " + shown + " file.\n" + SystemErrorText(error), "", true));
    return false;
  }
  return true;
}

}  // namespace brevane
