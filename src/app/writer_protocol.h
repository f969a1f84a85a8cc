#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages.h"
#include "platform/target.h"
#include "stats/usage_log.h"

namespace brevane::protocol {

// The line protocol between the window and its writer process (brevane-cli write
// --protocol): one JSON object per line, each with a "kind". See
// docs/WRITER_PROTOCOL.md. Texts that are not UTF-8 (8-bit paths and release names)
// travel as {"base64": ...} (JsonText) so that no byte is lost.
// Every writer speaks version 1, a request for one target; version 2 adds a
// request for several targets at once. A request carries the version it needs, so
// that a writer of version 1 refuses a request for several targets rather than
// writing only one of them.
inline constexpr int kVersion = 1;
inline constexpr int kSeveralTargetsVersion = 2;
inline constexpr int kNewestVersion = kSeveralTargetsVersion;
// The most targets one request may name: more sticks than a hub holds, and few
// enough that one writer's threads and locks stay bounded.
inline constexpr std::size_t kMaxTargets = 16;
// A longer line is refused unread: no real request or event comes near it.
inline constexpr std::size_t kMaxLine = 1u << 20;

// One target as the window showed it: the writer refuses a device that is not it.
struct RequestTarget {
  DeviceIdentity identity;
  bool imageFile = false;  // a disk image file, not a device
  friend bool operator==(const RequestTarget&, const RequestTarget&) = default;
};

// The window's one request: everything the operator chose and confirmed.
struct WriteRequest {
  std::string isoPath;
  DeviceIdentity target;   // the one target, or the first of several
  bool imageFile = false;  // the target is a disk image file, not a device
  // The other targets of a write to several at once (protocol version 2); empty
  // for one target.
  std::vector<RequestTarget> moreTargets;
  int bootOption = 1;
  bool confirmBeforeInstall = true;
  int level = 0;  // the auto-configuration level the window detected
  std::vector<std::string> hotfixes;
  std::string configurationPackage;  // a package the window exported; empty for none
  std::vector<UsageEvent> genericEvents;
  std::vector<UsageEvent> specificEvents;
  int writeCount = 1;
  bool debug = false;
  bool fullFormat = false;
  bool verify = true;  // read everything back from the medium after the copy

  // Every target in order: the index an event names is a place in this list.
  std::vector<RequestTarget> targets() const;
  // The version the request needs: a writer that speaks less refuses it.
  int version() const { return moreTargets.empty() ? kVersion : kSeveralTargetsVersion; }
  friend bool operator==(const WriteRequest&, const WriteRequest&) = default;
};

// What the writer tells the window.
enum class EventKind {
  Hello,              // version, newest: the writer speaks every version from `version` to `newest`
  Refused,            // text: the write was refused before anything was written
  AddStepRow,         // number, text (rows are numbered 0, 1, ... in the order added)
  SetStepRow,         // row, progress, remaining
  MarkRowCompleted,   // row
  StepsText,          // text
  OverallBar,         // position
  Elapsed,            // text
  StopTimer,          //
  BringToForeground,  //
  CompletionSound,    //
  CompletionDialog,   //
  Message,            // id, message: a box to show; it waits for an Answer
  TargetEnd,          // target, result, written, text: one target of several has ended, and why
  End,                // result
  Error,              // text: a line the writer could not take
};

// The target an event of a write to several targets is about, as its place in
// the request's targets(); kNoTarget for an event about the whole write.
inline constexpr int kNoTarget = -1;

struct WriterEvent {
  EventKind kind = EventKind::Error;
  int version = 0;
  int newest = 0;  // a hello's newest version; 0 when the writer did not say (version 1 alone)
  int target = kNoTarget;
  int number = 0;
  int row = 0;
  int position = 0;
  int result = 0;
  int id = 0;
  bool written = false;  // a TargetEnd's target was written to its end
  std::string text{};
  std::string progress{};
  std::string remaining{};
  Message message{};
  friend bool operator==(const WriterEvent&, const WriterEvent&) = default;
};

// The events that one job among several sends, naming its target.
bool NamesTarget(EventKind kind);

// What the window tells the writer after its request.
enum class CommandKind { Answer, Stop };
struct WindowCommand {
  CommandKind kind = CommandKind::Stop;
  int id = 0;
  MessageAnswer answer = MessageAnswer::Ok;
  friend bool operator==(const WindowCommand&, const WindowCommand&) = default;
};

// Each encoder returns one line without its line feed; each decoder takes one line
// and, when it is not a valid message of its kind, returns false with the reason.
std::string EncodeRequest(const WriteRequest& request);
bool DecodeRequest(std::string_view line, WriteRequest& request, std::string& error);
std::string EncodeEvent(const WriterEvent& event);
bool DecodeEvent(std::string_view line, WriterEvent& event, std::string& error);
std::string EncodeCommand(const WindowCommand& command);
bool DecodeCommand(std::string_view line, WindowCommand& command, std::string& error);

}  // namespace brevane::protocol
