#include "platform/linux/file_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/unique_fd.h"

namespace brevane {

namespace {

using Json = nlohmann::json;

// Three lists of ten paths fit in a few kilobytes; anything near this is not a file
// we wrote, and is treated like a damaged one rather than read into memory.
constexpr std::size_t kMaxFileSize = 1u << 20;

// Paths are 8-bit text in no promised encoding (a Linux file name is any bytes but
// "/" and NUL), while a JSON string must be valid UTF-8. An entry that is valid
// UTF-8, as nearly every path is, is stored as a JSON string, so the file stays
// readable; any other entry is stored as {"base64": "..."} holding its exact bytes.
// Neither form loses a byte, NULs included.
constexpr const char* kBytesKey = "base64";

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, min = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: whole groups of four, padding only at the end.
bool Base64Decode(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int value = k < 4 - padding ? Base64Value(text[i + k]) : 0;
      if (value < 0) return false;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    for (std::size_t k = 0; k < 3 - padding; ++k) out += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
  }
  return true;
}

Json EncodeEntry(const std::string& entry) {
  if (IsValidUtf8(entry)) return entry;
  return Json{{kBytesKey, Base64Encode(entry)}};
}

bool DecodeEntry(const Json& value, std::string& entry) {
  if (value.is_string()) {
    entry = value.get<std::string>();
    return true;
  }
  if (!value.is_object() || value.size() != 1) return false;
  auto it = value.find(kBytesKey);
  return it != value.end() && it->is_string() && Base64Decode(it->get_ref<const std::string&>(), entry);
}

enum class Load { Ok, Missing, Damaged, Unreadable };

// Loads the file's top-level object into doc; doc is an empty object unless Ok.
Load LoadDocument(const std::string& path, Json& doc) {
  doc = Json::object();
  if (path.empty()) return Load::Unreadable;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? Load::Missing : Load::Unreadable;
  struct stat st {};
  // Something other than a regular file at our path is not ours to replace.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Load::Unreadable;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) return Load::Damaged;
  std::string text(kMaxFileSize + 1, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Load::Unreadable;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > kMaxFileSize) return Load::Damaged;  // grew since fstat
  text.resize(used);
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return Load::Damaged;
  doc = std::move(parsed);
  return Load::Ok;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes the folder and any missing parents, private to the user as the base
// directory specification asks of folders it makes.
bool MakeFolders(const std::string& folder) {
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file is written beside its final name and renamed over it: rename replaces
// atomically within a folder, so a crash, a full disk or a killed window mid-write
// leaves the previous settings whole instead of a truncated file.
bool ReplaceFile(const std::string& path, std::string_view text) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (!MakeFolders(folder)) return false;
  std::string temp = path + ".XXXXXX";
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600: paths are the user's business
  if (!fd) return false;
  bool ok = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0;
  ok = fd.close() == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
    // Make the rename itself durable; the data is already safe if this fails.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

std::string UserSettingsPath(const char* xdgConfigHome, const char* home) {
  const auto withoutTrailingSlashes = [](std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
  };
  // The base directory specification ignores a relative XDG_CONFIG_HOME.
  std::string base;
  if (xdgConfigHome && xdgConfigHome[0] == '/') {
    base = withoutTrailingSlashes(xdgConfigHome);
  } else if (home && home[0] == '/') {
    base = withoutTrailingSlashes(home) + "/.config";
  } else {
    return {};
  }
  return base + "/brevane/settings.json";
}

std::string UserSettingsPath() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  return UserSettingsPath(std::getenv("XDG_CONFIG_HOME"), home);
}

std::optional<std::vector<std::string>> FileSettings::readList(std::string_view name) const {
  Json doc;
  if (LoadDocument(path_, doc) != Load::Ok) return std::nullopt;
  auto it = doc.find(std::string(name));
  if (it == doc.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> list;
  list.reserve(it->size());
  for (const Json& value : *it) {
    if (!DecodeEntry(value, list.emplace_back())) return std::nullopt;
  }
  return list;
}

bool FileSettings::writeList(std::string_view name, const std::vector<std::string>& list) {
  Json doc;
  // A damaged file is replaced; one that exists but cannot be read is left alone,
  // since writing would drop the other values it holds.
  if (LoadDocument(path_, doc) == Load::Unreadable) return false;
  Json array = Json::array();
  for (const std::string& entry : list) array.push_back(EncodeEntry(entry));
  doc[std::string(name)] = std::move(array);
  std::string text;
  try {
    text = doc.dump(2) + "\n";
  } catch (const Json::exception&) {  // a value name that is not UTF-8
    return false;
  }
  return ReplaceFile(path_, text);
}

}  // namespace brevane
