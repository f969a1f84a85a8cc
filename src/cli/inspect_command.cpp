// brevane-cli inspect ISO [--json]: what the main window would say about an ISO.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "iso/boot_options.h"
#include "iso/release_detection.h"
#include "platform/services.h"

namespace brevane {

namespace {

// Filled by CLI11 during parsing and read by RunInspect from the callback.
struct InspectOptions {
  std::string isoPath;
  bool json = false;
};

// Length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  // Callers pass a non-empty text. The lead byte fixes the length and the least code point it may
  // carry; 0xC0, 0xC1 and leads from 0xF5 never start a sequence.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  // Example: E2 82 AC starts with payload 0xE2 & 0x0F = 0x02 and decodes to 0x20AC, at least
  // 0x800, so the length is 3.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, values past U+10FFFF and the surrogates U+D800 to U+DFFF.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// A JSON string. Texts from an image are 8-bit: valid UTF-8 passes through, and any
// other byte stands for the Latin-1 character of its value, so the output is always
// valid JSON.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    char escape[8];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (std::size_t n = Utf8SequenceLength(text.substr(i))) {
          out += text.substr(i, n);
          i += n;
          continue;
        } else {
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

const char* KindName(int kind) {
  // Any stored value outside the four named kinds ends at "unknown" after the switch.
  switch (static_cast<ReleaseKind>(kind)) {
    case ReleaseKind::None: return "none";
    case ReleaseKind::Strelon: return "Strelon";
    case ReleaseKind::System: return "System";
    case ReleaseKind::Diag: return "Diag";
  }
  return "unknown";
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

int RunInspect(const InspectOptions& options, CliContext& context) {
  AppState& state = context.state;
  // DetectRelease writes its findings into the shared AppState; everything printed below is read
  // back from there.
  DetectRelease(state, context.services.scratch, options.isoPath);
  // The status row decides the title, whether the image counts as usable, and the exit code.
  const IsoStatusRow& row = IsoStatusTable()[static_cast<std::size_t>(state.isoStatusRow)];
  // Facts of an earlier image are not this image's: only a found release is shown.
  const std::string release = state.isoStatus == static_cast<int>(IsoStatus::Detected) ? state.releaseName : "";
  const std::string message = IsoStatusMessage(row, release);
  // Only the chosen template's name is printed; it depends on the anaconda2 and PCI flags alone.
  const char* bootMenu = ChooseBootMenuTemplate(state.anaconda2Flag, state.pciFlag).name;
  std::ostream& out = context.out;

  if (options.json) {
    // Strings go through JsonString; numbers and booleans are written as literals, so the line
    // stays valid JSON.
    out << "{\"status\":" << state.isoStatus << ",\"usable\":" << (row.usable ? "true" : "false")
        << ",\"title\":" << JsonString(row.title) << ",\"message\":" << JsonString(message)
        << ",\"kind\":" << state.isoKind << ",\"release\":" << JsonString(release)
        << ",\"autoConfig\":" << (state.autoConfigFlag ? "true" : "false")
        << ",\"autoConfigVersion\":" << state.autoConfigVersion << ",\"pciFlag\":" << (state.pciFlag ? "true" : "false")
        << ",\"anaconda2Flag\":" << (state.anaconda2Flag ? "true" : "false") << ",\"bootMenu\":" << JsonString(bootMenu)
        << "}\n";
  } else {
    out << "Status: " << state.isoStatus << (row.usable ? " (usable)" : " (unusable)") << '\n';
    // The title is followed by a space only when it is not empty.
    out << "Message: " << row.title << (*row.title ? " " : "") << message << '\n';
    out << "Kind: " << state.isoKind << " (" << KindName(state.isoKind) << ")\n";
    out << "Release: " << release << '\n';
    out << "Auto-configuration: " << YesNo(state.autoConfigFlag) << ", version " << state.autoConfigVersion << '\n';
    out << "PCI flag: " << YesNo(state.pciFlag) << '\n';
    out << "Anaconda2 flag: " << YesNo(state.anaconda2Flag) << '\n';
    out << "Boot menu: " << bootMenu << '\n';
  }
  // 2 is the code RunCli documents for unusable input; a usable image gives 0.
  return row.usable ? 0 : 2;
}

}  // namespace

void AddInspectCommand(CLI::App& app, CliContext& context, int& exitCode) {
  auto options = std::make_shared<InspectOptions>();
  CLI::App* command = app.add_subcommand("inspect", "Detect an ISO's release, feature flags and boot menu");
  command->add_option("ISO", options->isoPath, "the ISO image")->required();
  command->add_flag("--json", options->json, "print one JSON object");
  // options is shared with the callback, which outlives this function; context and exitCode are
  // referenced.
  command->callback([options, &context, &exitCode] { exitCode = RunInspect(*options, context); });
}

}  // namespace brevane
