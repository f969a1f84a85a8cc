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

#include "base/json.h"
#include "platform/diagnostics.h"
#include "platform/unique_fd.h"

namespace brevane {

namespace {

using Json = nlohmann::json;

// Three lists of ten paths fit in a few kilobytes; anything near this is not a file
// we wrote, and is treated like a damaged one rather than read into memory.
constexpr std::size_t kMaxFileSize = 1u << 20;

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
// directory rules ask of folders it makes.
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
  // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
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

std::string RootSettingsRefusal(const std::string& path) {
  if (path.empty() || path[0] != '/') return "no home folder";
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) {
      if (errno == ENOENT) break;  // made by us from here on, as root's
      return "cannot look at " + part;
    }
    if (S_ISLNK(st.st_mode)) return part + " is a link";
    if (st.st_uid != 0) return part + " belongs to another user";
    if (end == std::string::npos) break;
  }
  return {};
}

std::optional<std::vector<std::string>> FileSettings::readList(std::string_view name) const {
  if (!unusable_.empty()) return std::nullopt;
  Json doc;
  if (LoadDocument(path_, doc) != Load::Ok) return std::nullopt;
  auto it = doc.find(std::string(name));
  if (it == doc.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> list;
  list.reserve(it->size());
  for (const Json& value : *it) {
    if (!TextFromJson(value, list.emplace_back())) return std::nullopt;
  }
  return list;
}

bool FileSettings::writeList(std::string_view name, const std::vector<std::string>& list) {
  if (!unusable_.empty()) {
    Diagnose("settings are not saved: " + unusable_);
    return false;
  }
  Json doc;
  // A damaged file is replaced; one that exists but cannot be read is left alone,
  // since writing would drop the other values it holds.
  if (LoadDocument(path_, doc) == Load::Unreadable) return false;
  Json array = Json::array();
  for (const std::string& entry : list) array.push_back(JsonText(entry));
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
