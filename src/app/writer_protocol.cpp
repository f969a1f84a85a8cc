/*
 * Encodes and decodes the line-based JSON protocol between the window and the writer process: one
 * write request, the writer's progress events, and the window's stop and answer commands. Every
 * encoder builds a JSON object with a "kind" and dumps it on one line. Every decoder first runs
 * ParseLine, resets its output struct, and then reads the fields with a strict Reader that keeps
 * the first error. The name tables map enum values to wire names in both directions, with NameOf
 * used for writing and a table scan for reading. Requests come in two versions: one with a single
 * "target" object and one with a "targets" list.
 */
#include "app/writer_protocol.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "base/json.h"

namespace brevane::protocol {

namespace {

using Json = nlohmann::json;

// EncodeEvent looks up the wire name for each kind here, and DecodeEvent scans the same pairs
// back, so a kind missing here can neither be sent nor received.
constexpr std::array<std::pair<EventKind, const char*>, 16> kEventNames = {{
    {EventKind::Hello, "hello"},
    {EventKind::Refused, "refused"},
    {EventKind::AddStepRow, "addStepRow"},
    {EventKind::SetStepRow, "setStepRow"},
    {EventKind::MarkRowCompleted, "markRowCompleted"},
    {EventKind::StepsText, "stepsText"},
    {EventKind::OverallBar, "overallBar"},
    {EventKind::Elapsed, "elapsed"},
    {EventKind::StopTimer, "stopTimer"},
    {EventKind::BringToForeground, "bringToForeground"},
    {EventKind::CompletionSound, "completionSound"},
    {EventKind::CompletionDialog, "completionDialog"},
    {EventKind::Message, "message"},
    {EventKind::TargetEnd, "targetEnd"},
    {EventKind::End, "end"},
    {EventKind::Error, "error"},
}};
constexpr std::array<std::pair<MessageIcon, const char*>, 5> kIcons = {{
    {MessageIcon::None, "none"},
    {MessageIcon::Error, "error"},
    {MessageIcon::Warning, "warning"},
    {MessageIcon::Information, "information"},
    {MessageIcon::Question, "question"},
}};
constexpr std::array<std::pair<MessageButtons, const char*>, 3> kButtons = {{
    {MessageButtons::Ok, "ok"},
    {MessageButtons::OkCancel, "okCancel"},
    {MessageButtons::YesNo, "yesNo"},
}};
constexpr std::array<std::pair<MessageAnswer, const char*>, 4> kAnswers = {{
    {MessageAnswer::Ok, "ok"},
    {MessageAnswer::Cancel, "cancel"},
    {MessageAnswer::Yes, "yes"},
    {MessageAnswer::No, "no"},
}};

template <class E, std::size_t N>
const char* NameOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [v, name] : table) {
    if (v == value) return name;
  }
  return "";
}

// A whole JSON number within [min, max]. Read as a signed 64-bit value alone, an
// unsigned one above its range would wrap (18446744073709551615 would be -1).
bool InRange(const Json& value, std::int64_t min, std::int64_t max) {
  // Example: with max = -1 an unsigned value never fits, and with max = 99 the value 100 fails
  // here before any signed conversion is made.
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    // Once the value is known to be at most a non-negative int64 max, converting it to int64 keeps
    // its value, so the min comparison is meaningful.
    return max >= 0 && unsignedValue <= static_cast<std::uint64_t>(max) &&
           static_cast<std::int64_t>(unsignedValue) >= min;
  }
  const auto signedValue = value.get<std::int64_t>();
  return signedValue >= min && signedValue <= max;
}

// Reading is strict: a field that is there must have its type, and a missing one
// is an error unless the reader gives a default.
class Reader {
 public:
  // Only a reference is held, so the JSON object must outlive the reader.
  explicit Reader(const Json& object) : object_(object) {}

  template <class E, std::size_t N>
  bool name(const char* key, const std::array<std::pair<E, const char*>, N>& table, E& out) {
    std::string text;
    if (!string(key, text)) return false;
    for (const auto& [v, n] : table) {
      if (text == n) {
        out = v;
        return true;
      }
    }
    // Example: an "icon" of "blue" fails with: unknown icon "blue".
    return fail(std::string("unknown ") + key + " \"" + text + "\"");
  }
  bool string(const char* key, std::string& out, bool optional = false) {
    const auto it = object_.find(key);
    // An absent optional field returns true and leaves `out` as it was, so the caller's reset
    // value acts as the default.
    if (it == object_.end()) return optional || fail(std::string("no ") + key);
    return TextFromJson(*it, out) || fail(std::string(key) + " is not a text");
  }
  bool integer(const char* key, int& out, int min = std::numeric_limits<int>::min(),
               int max = std::numeric_limits<int>::max(), bool optional = false) {
    const auto it = object_.find(key);
    if (it == object_.end()) return optional || fail(std::string("no ") + key);
    if (!it->is_number_integer()) return fail(std::string(key) + " is not a whole number");
    // The range is checked before the conversion to int, so a value such as 3000000000 is rejected
    // instead of being truncated into an int.
    if (!InRange(*it, min, max)) return fail(std::string(key) + " is out of range");
    const auto value = it->get<std::int64_t>();
    out = static_cast<int>(value);
    return true;
  }
  bool size(const char* key, std::uint64_t& out) {
    const auto it = object_.find(key);
    if (it == object_.end()) return fail(std::string("no ") + key);
    // An unsigned number or a signed one of at least zero is accepted; -1 fails, and so does any
    // non-integer number.
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
      return fail(std::string(key) + " is not a size");
    }
    out = it->get<std::uint64_t>();
    return true;
  }
  bool boolean(const char* key, bool& out, bool optional = false) {
    const auto it = object_.find(key);
    if (it == object_.end()) return optional || fail(std::string("no ") + key);
    if (!it->is_boolean()) return fail(std::string(key) + " is not true or false");
    out = it->get<bool>();
    return true;
  }
  bool texts(const char* key, std::vector<std::string>& out) {
    const auto it = object_.find(key);
    if (it == object_.end()) return fail(std::string("no ") + key);
    if (!it->is_array()) return fail(std::string(key) + " is not a list");
    out.clear();
    for (const Json& item : *it) {
      std::string text;
      if (!TextFromJson(item, text)) return fail(std::string(key) + " holds something that is not a text");
      out.push_back(std::move(text));
    }
    return true;
  }
  bool events(const char* key, std::vector<UsageEvent>& out) {
    const auto it = object_.find(key);
    if (it == object_.end()) return fail(std::string("no ") + key);
    // The number of entries is capped before any entry is read, so an oversized list is refused
    // without being copied.
    if (!it->is_array() || it->size() > UsageLog::kUsageCap) return fail(std::string(key) + " is not a list of events");
    out.clear();
    for (const Json& item : *it) {
      UsageEvent e;
      // Each event must be exactly [time, dialog, item, detail], with the time a whole number in
      // int32 range, so the get below cannot overflow.
      if (!item.is_array() || item.size() != 4 || !item[0].is_number_integer() ||
          !InRange(item[0], std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()) ||
          !TextFromJson(item[1], e.dialogName) || !TextFromJson(item[2], e.item) || !TextFromJson(item[3], e.detail)) {
        return fail(std::string(key) + " holds an event that is not [time, dialog, item, detail]");
      }
      e.timestamp = item[0].get<std::int32_t>();
      out.push_back(std::move(e));
    }
    return true;
  }
  const Json* object(const char* key) {
    const auto it = object_.find(key);
    // A missing key and a key holding a non-object both produce the same error, and the caller has
    // to check for null.
    if (it == object_.end() || !it->is_object()) {
      fail(std::string(key) + " is not an object");
      return nullptr;
    }
    return &*it;
  }
  const std::string& error() const { return error_; }
  bool fail(std::string why) {
    // Only the first failure is kept, so in a chain of `&&` reads the error names the earliest bad
    // field. Later calls still return false.
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

 private:
  const Json& object_;
  std::string error_;
};

// Parses a line into an object with a "kind"; the reason in `error` otherwise.
bool ParseLine(std::string_view line, Json& object, std::string& kind, std::string& error) {
  // The length is checked before parsing, so an overlong line is never handed to the JSON parser.
  if (line.size() > kMaxLine) {
    error = "a line of more than " + std::to_string(kMaxLine) + " bytes";
    return false;
  }
  // With exceptions turned off, malformed input yields a discarded value instead of throwing.
  object = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object()) {
    error = "not a JSON object";
    return false;
  }
  const auto it = object.find("kind");
  if (it == object.end() || !it->is_string()) {
    error = "no kind";
    return false;
  }
  kind = it->get<std::string>();
  return true;
}

Json EventsJson(const std::vector<UsageEvent>& events) {
  Json list = Json::array();
  for (const UsageEvent& e : events) {
    list.push_back(Json::array({e.timestamp, JsonText(e.dialogName), JsonText(e.item), JsonText(e.detail)}));
  }
  return list;
}

Json TextsJson(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& t : texts) list.push_back(JsonText(t));
  return list;
}

Json TargetJson(const RequestTarget& t) {
  return {{"path", JsonText(t.identity.path)},     {"size", t.identity.size},
          {"vendor", JsonText(t.identity.vendor)}, {"model", JsonText(t.identity.model)},
          {"serial", JsonText(t.identity.serial)}, {"imageFile", t.imageFile}};
}

// One target object into `out`; the reason, named by `where`, into `read`.
bool ReadTarget(Reader& read, const Json& object, const std::string& where, RequestTarget& out) {
  Reader t(object);
  DeviceIdentity& id = out.identity;
  const bool ok = t.string("path", id.path) && t.size("size", id.size) && t.string("vendor", id.vendor) &&
                  t.string("model", id.model) && t.string("serial", id.serial) && t.boolean("imageFile", out.imageFile);
  // The nested reader's error is prefixed with its location, for example "targets[1]: no serial",
  // and recorded in the outer reader.
  return ok || read.fail(where + ": " + t.error());
}

std::string Dump(const Json& object) {
  // The strict error handler makes dump throw on text that is not valid UTF-8, instead of
  // replacing or skipping it.
  return object.dump(-1, ' ', false, Json::error_handler_t::strict);
}

}  // namespace

std::vector<RequestTarget> WriteRequest::targets() const {
  // The first target is always the one in `target`/`imageFile`, followed by `moreTargets` in their
  // order.
  std::vector<RequestTarget> all{{target, imageFile}};
  all.insert(all.end(), moreTargets.begin(), moreTargets.end());
  return all;
}

std::string EncodeRequest(const WriteRequest& r) {
  Json object = {{"kind", "request"},
                 {"version", r.version()},
                 {"iso", JsonText(r.isoPath)},
                 {"bootOption", r.bootOption},
                 {"confirmBeforeInstall", r.confirmBeforeInstall},
                 {"level", r.level},
                 {"hotfixes", TextsJson(r.hotfixes)},
                 {"configurationPackage", JsonText(r.configurationPackage)},
                 {"genericEvents", EventsJson(r.genericEvents)},
                 {"specificEvents", EventsJson(r.specificEvents)},
                 {"writeCount", r.writeCount},
                 {"debug", r.debug},
                 {"fullFormat", r.fullFormat},
                 {"verify", r.verify}};
  // Several targets travel only as "targets", never as "target": a writer of
  // version 1 that somehow passed the version would find no target, not the first.
  if (r.moreTargets.empty()) {
    object["target"] = TargetJson({r.target, r.imageFile});
  } else {
    Json list = Json::array();
    for (const RequestTarget& t : r.targets()) list.push_back(TargetJson(t));
    object["targets"] = std::move(list);
  }
  return Dump(object);
}

bool DecodeRequest(std::string_view line, WriteRequest& r, std::string& error) {
  Json object;
  std::string kind;
  if (!ParseLine(line, object, kind, error)) return false;
  if (kind != "request") {
    error = "expected a request, got \"" + kind + "\"";
    return false;
  }
  Reader read(object);
  int version = 0;
  // Resetting the request first means fields that are never read keep their default values.
  r = WriteRequest{};
  bool ok = read.integer("version", version);
  // Only the two versions spoken here pass. Any other value keeps `ok` false, so every later read
  // is skipped.
  if (ok && version != kVersion && version != kSeveralTargetsVersion) {
    ok = read.fail("protocol version " + std::to_string(version) + " is not spoken here");
  }
  ok = ok && read.string("iso", r.isoPath);
  std::vector<RequestTarget> targets;
  // Version kVersion carries exactly one "target" object; the several-targets version must carry a
  // "targets" list instead.
  if (ok && version == kVersion) {
    targets.resize(1);
    const Json* target = read.object("target");
    ok = target && ReadTarget(read, *target, "target", targets[0]);
  } else if (ok) {
    const auto it = object.find("targets");
    // A "targets" list must hold 2 to kMaxTargets entries, so a single target sent under the newer
    // version is refused. After a failure, `ok` short-circuits the loop before `it` is used.
    if (it == object.end() || !it->is_array() || it->size() < 2 || it->size() > kMaxTargets) {
      ok = read.fail("targets is not a list of 2 to " + std::to_string(kMaxTargets) + " targets");
    }
    for (std::size_t i = 0; ok && i < it->size(); ++i) {
      targets.emplace_back();
      ok = (*it)[i].is_object() ? ReadTarget(read, (*it)[i], "targets[" + std::to_string(i) + "]", targets.back())
                                : read.fail("targets[" + std::to_string(i) + "] is not an object");
    }
  }
  if (ok) {
    // When `ok` holds, `targets` has at least one entry, so index 0 exists.
    r.target = targets[0].identity;
    r.imageFile = targets[0].imageFile;
    r.moreTargets.assign(targets.begin() + 1, targets.end());
  }
  // "verify" alone may be absent. In that case it keeps the value from the reset, so older
  // requests still decode.
  ok = ok && read.integer("bootOption", r.bootOption, 1, 99) &&
       read.boolean("confirmBeforeInstall", r.confirmBeforeInstall) && read.integer("level", r.level, 0, 99) &&
       read.texts("hotfixes", r.hotfixes) && read.string("configurationPackage", r.configurationPackage) &&
       read.events("genericEvents", r.genericEvents) && read.events("specificEvents", r.specificEvents) &&
       read.integer("writeCount", r.writeCount, 1) && read.boolean("debug", r.debug) &&
       read.boolean("fullFormat", r.fullFormat) && read.boolean("verify", r.verify, /*optional=*/true);
  const bool emptyTarget =
      std::any_of(targets.begin(), targets.end(), [](const RequestTarget& t) { return t.identity.path.empty(); });
  // This check runs only after every field has decoded, so any earlier field error is the one
  // reported.
  if (ok && (r.isoPath.empty() || emptyTarget)) ok = read.fail("an empty ISO or target path");
  // Each failure is reported as "bad request: " followed by the first recorded reason.
  if (!ok) error = "bad request: " + read.error();
  return ok;
}

// These kinds carry a target index when the write goes to several targets.
bool NamesTarget(EventKind kind) {
  return kind == EventKind::AddStepRow || kind == EventKind::SetStepRow || kind == EventKind::MarkRowCompleted ||
         kind == EventKind::Message || kind == EventKind::TargetEnd;
}

std::string EncodeEvent(const WriterEvent& e) {
  Json object = {{"kind", NameOf(kEventNames, e.kind)}};
  switch (e.kind) {
    case EventKind::Hello:
      object["version"] = e.version;
      // "newest" is sent only when it is nonzero; the decoder treats it as optional with a minimum
      // of 1.
      if (e.newest != 0) object["newest"] = e.newest;
      break;
    case EventKind::Refused:
    case EventKind::StepsText:
    case EventKind::Elapsed:
    case EventKind::Error: object["text"] = JsonText(e.text); break;
    case EventKind::AddStepRow:
      object["number"] = e.number;
      object["text"] = JsonText(e.text);
      break;
    case EventKind::SetStepRow:
      object["row"] = e.row;
      object["progress"] = JsonText(e.progress);
      object["remaining"] = JsonText(e.remaining);
      break;
    case EventKind::MarkRowCompleted: object["row"] = e.row; break;
    case EventKind::OverallBar: object["position"] = e.position; break;
    case EventKind::Message:
      object["id"] = e.id;
      object["text"] = JsonText(e.message.text);
      object["caption"] = JsonText(e.message.caption);
      object["icon"] = NameOf(kIcons, e.message.icon);
      object["buttons"] = NameOf(kButtons, e.message.buttons);
      object["default"] = NameOf(kAnswers, e.message.defaultAnswer);
      object["owned"] = e.message.owned;
      break;
    case EventKind::TargetEnd:
      object["result"] = e.result;
      object["written"] = e.written;
      object["text"] = JsonText(e.text);
      break;
    case EventKind::End: object["result"] = e.result; break;
    case EventKind::StopTimer:
    case EventKind::BringToForeground:
    case EventKind::CompletionSound:
    case EventKind::CompletionDialog: break;
  }
  // Only the events of a write to several targets name one: a write to one target
  // says exactly what it said before there were several.
  if (NamesTarget(e.kind) && e.target != kNoTarget) object["target"] = e.target;
  return Dump(object);
}

bool DecodeEvent(std::string_view line, WriterEvent& e, std::string& error) {
  Json object;
  std::string kind;
  if (!ParseLine(line, object, kind, error)) return false;
  e = WriterEvent{};
  bool known = false;
  // The wire names are all distinct, so at most one entry matches even though the loop does not
  // stop early.
  for (const auto& [k, name] : kEventNames) {
    if (kind == name) {
      e.kind = k;
      known = true;
    }
  }
  if (!known) {
    error = "unknown kind \"" + kind + "\"";
    return false;
  }
  Reader read(object);
  bool ok = true;
  switch (e.kind) {
    case EventKind::Hello:
      ok = read.integer("version", e.version) && read.integer("newest", e.newest, 1, std::numeric_limits<int>::max(),
                                                              /*optional=*/true);
      break;
    case EventKind::Refused:
    case EventKind::StepsText:
    case EventKind::Elapsed:
    case EventKind::Error: ok = read.string("text", e.text); break;
    case EventKind::AddStepRow: ok = read.integer("number", e.number) && read.string("text", e.text); break;
    case EventKind::SetStepRow:
      ok =
          read.integer("row", e.row, 0) && read.string("progress", e.progress) && read.string("remaining", e.remaining);
      break;
    case EventKind::MarkRowCompleted: ok = read.integer("row", e.row, 0); break;
    case EventKind::OverallBar: ok = read.integer("position", e.position); break;
    case EventKind::Message:
      ok = read.integer("id", e.id) && read.string("text", e.message.text) &&
           read.string("caption", e.message.caption) && read.name("icon", kIcons, e.message.icon) &&
           read.name("buttons", kButtons, e.message.buttons) &&
           read.name("default", kAnswers, e.message.defaultAnswer) && read.boolean("owned", e.message.owned);
      break;
    case EventKind::TargetEnd:
      ok = read.integer("result", e.result) && read.boolean("written", e.written) && read.string("text", e.text);
      break;
    case EventKind::End: ok = read.integer("result", e.result); break;
    case EventKind::StopTimer:
    case EventKind::BringToForeground:
    case EventKind::CompletionSound:
    case EventKind::CompletionDialog: break;
  }
  if (ok && NamesTarget(e.kind)) {
    // The target index must lie in 0..kMaxTargets-1. Only TargetEnd requires one; the other kinds
    // keep their reset value when it is absent.
    ok = read.integer("target", e.target, 0, static_cast<int>(kMaxTargets) - 1,
                      /*optional=*/e.kind != EventKind::TargetEnd);
  }
  // The error is prefixed with the wire kind, for example "setStepRow: no row".
  if (!ok) error = kind + ": " + read.error();
  return ok;
}

std::string EncodeCommand(const WindowCommand& c) {
  // A stop command carries nothing but its kind.
  if (c.kind == CommandKind::Stop) return Dump(Json{{"kind", "stop"}});
  return Dump(Json{{"kind", "answer"}, {"id", c.id}, {"answer", NameOf(kAnswers, c.answer)}});
}

bool DecodeCommand(std::string_view line, WindowCommand& c, std::string& error) {
  Json object;
  std::string kind;
  if (!ParseLine(line, object, kind, error)) return false;
  c = WindowCommand{};
  // A stop is accepted without reading any other field the line may hold.
  if (kind == "stop") {
    c.kind = CommandKind::Stop;
    return true;
  }
  if (kind != "answer") {
    error = "unknown kind \"" + kind + "\"";
    return false;
  }
  c.kind = CommandKind::Answer;
  Reader read(object);
  // The id must be a whole number in int range, and the answer must be one of the names in
  // kAnswers.
  if (!read.integer("id", c.id) || !read.name("answer", kAnswers, c.answer)) {
    error = "answer: " + read.error();
    return false;
  }
  return true;
}

}  // namespace brevane::protocol
