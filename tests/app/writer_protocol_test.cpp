/*
 * Checks the line protocol between the window and the writer: a write request, writer events and
 * window commands each encode to one JSON line and decode back to an equal value. Round trips
 * cover every field of a full request, each event kind with and without a target, and both command
 * kinds. A request for one target must encode byte for byte as version 1. Several targets switch
 * the line to version 2, which carries a "targets" list. Refused lines are checked only for a
 * piece of the error text, so a reason may carry more detail around it.
 */
#include "app/writer_protocol.h"

#include <gtest/gtest.h>

namespace brevane::protocol {
namespace {

// Sets every request field away from its default, so a round trip that dropped or reset any field
// would fail the equality check. The hotfix names hold a space and double quotes that must be
// escaped, and one event text holds a byte outside UTF-8.
WriteRequest FullRequest() {
  WriteRequest r;
  r.isoPath = "/isos/Halvern Caf\xE9 Q70.iso";  // not UTF-8: travels as bytes
  r.target = {"/dev/sdb", 16'000'000'000, "Kingston", "DataTraveler 3.0", "0019E06B"};
  // The bad-line test finds these encoded values as literal text ("bootOption":4, "writeCount":2,
  // "debug":true), so changing them here breaks those cases.
  r.bootOption = 4;
  r.confirmBeforeInstall = false;
  r.level = 3;
  r.hotfixes = {"/hf/first hotfix.tgz", "/hf/\"quoted\".tar"};
  r.configurationPackage = "/tmp/brevane-1000/window/export.zip";
  // The bad-line test inserts an event by matching "genericEvents":[[, so this list must not be
  // empty.
  r.genericEvents = {{1700000000, "Halvern Brevane", "ID_GO", "WM_COMMAND"}};
  r.specificEvents = {{1700000001, "Warning", "ISO version", "R81 \xE9"},
                      {1700000002, "Warning", "number of burns", "1"}};
  r.writeCount = 2;
  r.debug = true;
  r.fullFormat = true;
  r.verify = true;
  return r;
}

TEST(WriterProtocol, EveryMessageSurvivesItsLine) {
  const WriteRequest request = FullRequest();
  WriteRequest back;
  std::string error;
  const std::string line = EncodeRequest(request);
  // Each message is one line, so an encoded request must hold no raw newline byte.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  ASSERT_TRUE(DecodeRequest(line, back, error)) << error;
  EXPECT_EQ(back, request);
  // imageFile is left off in FullRequest, so it is set on a copy to show that a true value travels
  // too.
  WriteRequest image = request;
  image.imageFile = true;
  ASSERT_TRUE(DecodeRequest(EncodeRequest(image), back, error)) << error;
  EXPECT_TRUE(back.imageFile);
  // A window that does not offer the read-back check leaves the field out; its
  // writes are read back all the same.
  WriteRequest unchecked = request;
  unchecked.verify = false;
  ASSERT_TRUE(DecodeRequest(EncodeRequest(unchecked), back, error)) << error;
  EXPECT_FALSE(back.verify);
  std::string withoutVerify = EncodeRequest(unchecked);
  // Keys are encoded in alphabetical order (see the version-1 line below), so verify follows
  // another key and its comma comes before it.
  const std::string field = ",\"verify\":false";
  ASSERT_NE(withoutVerify.find(field), std::string::npos);
  // Erasing the field and its comma leaves the line such a window would send, and decoding must
  // then default verify to true.
  withoutVerify.erase(withoutVerify.find(field), field.size());
  ASSERT_TRUE(DecodeRequest(withoutVerify, back, error)) << error;
  EXPECT_TRUE(back.verify);

  // The box text holds a newline, which the event encoder must escape to keep the event on one
  // line; buttons and default answer are set explicitly so that their encoding is exercised.
  Message box = ErrorBox("File copy failed.\nNo space left on device", "Brevane", false);
  box.buttons = MessageButtons::YesNo;
  box.defaultAnswer = MessageAnswer::No;
  // One event per kind with only the fields that kind carries; the second Hello also names the
  // newest version. The targeted events use targets 0, 1 and 15, and 15 is the top of the range,
  // since 16 is refused below.
  const WriterEvent events[] = {
      {.kind = EventKind::Hello, .version = kVersion},
      {.kind = EventKind::Hello, .version = kVersion, .newest = kNewestVersion},
      {.kind = EventKind::Refused, .text = "/dev/sdb is mounted"},
      {.kind = EventKind::AddStepRow, .number = 2, .text = "Making the device bootable"},
      {.kind = EventKind::SetStepRow, .row = 1, .progress = "42", .remaining = "About 2 minutes"},
      {.kind = EventKind::MarkRowCompleted, .row = 3},
      {.kind = EventKind::StepsText, .text = "2 out of 4 steps have completed successfully"},
      {.kind = EventKind::OverallBar, .position = 57},
      {.kind = EventKind::Elapsed, .text = "00:01:02"},
      {.kind = EventKind::StopTimer},
      {.kind = EventKind::BringToForeground},
      {.kind = EventKind::CompletionSound},
      {.kind = EventKind::CompletionDialog},
      {.kind = EventKind::Message, .id = 7, .message = box},
      {.kind = EventKind::End, .result = 1},
      {.kind = EventKind::Error, .text = "not a JSON object"},
      // The events of one job among several name its target.
      {.kind = EventKind::AddStepRow, .target = 1, .number = 2, .text = "Making bootable"},
      {.kind = EventKind::SetStepRow, .target = 0, .row = 1, .progress = "42", .remaining = "About 2 minutes"},
      {.kind = EventKind::MarkRowCompleted, .target = 15, .row = 3},
      {.kind = EventKind::Message, .target = 1, .id = 8, .message = box},
      {.kind = EventKind::TargetEnd, .target = 1, .result = 1, .text = "File copy failed: No space left on device"},
      {.kind = EventKind::TargetEnd, .target = 0, .result = 0, .written = true},
  };
  for (const WriterEvent& event : events) {
    WriterEvent decoded;
    const std::string eventLine = EncodeEvent(event);
    SCOPED_TRACE(eventLine);
    ASSERT_TRUE(DecodeEvent(eventLine, decoded, error)) << error;
    // Equality also compares the fields a kind does not use, so these must come back at their
    // defaults.
    EXPECT_EQ(decoded, event);
  }

  // Stop carries nothing else; an answer carries a message id and one answer, and Cancel is
  // accepted for id 8 even though that box offers Yes and No, so the command decoder does not
  // check an answer against any message.
  for (const WindowCommand& command :
       {WindowCommand{CommandKind::Stop}, WindowCommand{CommandKind::Answer, 7, MessageAnswer::Yes},
        WindowCommand{CommandKind::Answer, 8, MessageAnswer::Cancel}}) {
    WindowCommand decoded;
    ASSERT_TRUE(DecodeCommand(EncodeCommand(command), decoded, error)) << error;
    EXPECT_EQ(decoded, command);
  }
}

// A request for several targets: each survives with its own identity, in order.
// It must never reach a writer of version 1 as something that writer takes: that
// writer refuses any version but 1 and needs "target", so the line carries neither.
TEST(WriterProtocol, SeveralTargetsTravelAsVersionTwo) {
  WriteRequest request = FullRequest();
  // Together with FullRequest's target this makes three; the third is an image file whose path
  // holds a byte outside UTF-8 and whose serial is empty.
  request.moreTargets = {{{"/dev/sdc", 32'000'000'000, "SanDisk", "Cruzer", "4C53"}, false},
                         {{"/tmp/out \xE9.img", 1u << 30, "Disk", "image file", ""}, true}};
  const std::string line = EncodeRequest(request);
  EXPECT_NE(line.find("\"version\":2"), std::string::npos) << line;
  // The search includes the quote and colon, so "targets": does not match it.
  EXPECT_EQ(line.find("\"target\":"), std::string::npos) << line;
  WriteRequest back;
  std::string error;
  ASSERT_TRUE(DecodeRequest(line, back, error)) << error;
  EXPECT_EQ(back, request);
  // targets() lists target first and then moreTargets in order, so index 2 is the image file, the
  // second of moreTargets.
  ASSERT_EQ(back.targets().size(), 3u);
  EXPECT_EQ(back.targets()[2].identity.path, "/tmp/out \xE9.img");
  EXPECT_TRUE(back.targets()[2].imageFile);
}

// A request for one target is what it was before there were several: a writer of
// version 1 takes it, byte for byte.
TEST(WriterProtocol, OneTargetIsStillVersionOne) {
  // Only these fields are set; the expected line shows the defaults of the others: bootOption 1,
  // confirmBeforeInstall and verify true, level 0, writeCount 1, and an empty
  // configurationPackage.
  WriteRequest request;
  request.isoPath = "/isos/r82.iso";
  request.target = {"/dev/sdb", 16'000'000'000, "Kingston", "DataTraveler", "0019E06B"};
  request.hotfixes = {"/hf/a.tgz"};
  request.specificEvents = {{1700000001, "Warning", "ISO version", "R82.10"}};
  // The whole encoding with no spaces. These plain ASCII paths go as strings, whereas
  // FullRequest's ISO path is encoded as an object with a base64 key, which the bad-line test
  // relies on.
  EXPECT_EQ(EncodeRequest(request),
            "{\"bootOption\":1,\"configurationPackage\":\"\",\"confirmBeforeInstall\":true,\"debug\":false,"
            "\"fullFormat\":false,\"genericEvents\":[],\"hotfixes\":[\"/hf/a.tgz\"],\"iso\":\"/isos/r82.iso\","
            "\"kind\":\"request\",\"level\":0,\"specificEvents\":[[1700000001,\"Warning\",\"ISO version\","
            "\"R82.10\"]],\"target\":{\"imageFile\":false,\"model\":\"DataTraveler\",\"path\":\"/dev/sdb\","
            "\"serial\":\"0019E06B\",\"size\":16000000000,\"vendor\":\"Kingston\"},\"verify\":true,"
            "\"version\":1,\"writeCount\":1}");
  // Its events too: only a job among several names a target.
  EXPECT_EQ(EncodeEvent({.kind = EventKind::AddStepRow, .number = 1, .text = "Formatting"}),
            "{\"kind\":\"addStepRow\",\"number\":1,\"text\":\"Formatting\"}");
  // kVersion encodes as 1, the version a single-target request carries.
  EXPECT_EQ(EncodeEvent({.kind = EventKind::Hello, .version = kVersion}), "{\"kind\":\"hello\",\"version\":1}");
}

TEST(WriterProtocol, BadLinesAreRefusedWithAReason) {
  const std::string good = EncodeRequest(FullRequest());
  WriteRequest twoTargets = FullRequest();
  twoTargets.moreTargets = {{{"/dev/sdc", 1u << 30, "", "", ""}, false}};
  const std::string several = EncodeRequest(twoTargets);
  // Replaces the first occurrence of `from` in the given line, or in good when none is given.
  // `from` must be present: find would return npos, and replace at that position throws
  // std::out_of_range.
  auto with = [&](const std::string& from, const std::string& to, const std::string& line = {}) {
    std::string changed = line.empty() ? good : line;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // Each pass adds one target to the front of the list, so two from several plus fifteen gives
  // seventeen, one more than the sixteen allowed.
  std::string seventeen = several;
  for (int i = 0; i < 15; ++i) {
    seventeen = with("\"targets\":[", "\"targets\":[{\"path\":\"/dev/sdz\"},", seventeen);
  }
  // Each bad request pairs a line with a piece of its error. Structural faults come first (not
  // JSON, no kind, wrong kind, unknown version), then fields of the wrong type or range, for
  // instance an event time of 4294967297, which does not fit 32 bits. Faults inside the list of a
  // two-target line come next, counted from 0. The last is a line of spaces longer than kMaxLine,
  // refused for its length rather than as not being JSON.
  const struct {
    std::string line;
    const char* reason;
  } requests[] = {
      {"", "not a JSON object"},
      {"[1,2,3]", "not a JSON object"},
      {good.substr(0, good.size() / 2), "not a JSON object"},  // cut off
      {"{\"version\":1}", "no kind"},
      {"{\"kind\":\"stop\"}", "expected a request"},
      {with("\"version\":1", "\"version\":3"), "protocol version 3 is not spoken here"},
      // Version 2 names its targets as a list; "target" alone is not one.
      {with("\"version\":1", "\"version\":2"), "targets is not a list of 2 to 16 targets"},
      {with("\"bootOption\":4", "\"bootOption\":\"4\""), "bootOption is not a whole number"},
      {with("\"bootOption\":4", "\"bootOption\":0"), "bootOption is out of range"},
      // Too large for a signed 64-bit number: it must not wrap into range.
      {with("\"writeCount\":2", "\"writeCount\":18446744073709551615"), "writeCount is out of range"},
      {with("\"genericEvents\":[[", "\"genericEvents\":[[4294967297,\"a\",\"b\",\"c\"],["),
       "genericEvents holds an event that is not"},
      {with("\"size\":16000000000", "\"size\":-1"), "size is not a size"},
      {with("\"path\":\"/dev/sdb\"", "\"path\":\"\""), "empty ISO or target path"},
      {with("\"hotfixes\":[", "\"hotfixes\":[7,"), "hotfixes holds something that is not a text"},
      {with("\"debug\":true", "\"debug\":1"), "debug is not true or false"},
      {with("\"iso\":{\"base64\":", "\"iso\":{\"base64x\":"), "iso is not a text"},
      {"{\"kind\":\"request\",\"version\":1}", "no iso"},
      {with("\"size\":1073741824", "\"size\":-1", several), "targets[1]: size is not a size"},
      {with("\"path\":\"/dev/sdc\"", "\"path\":\"\"", several), "empty ISO or target path"},
      {with("\"targets\":[", "\"targets\":[7,", several), "targets[0] is not an object"},
      {seventeen, "targets is not a list of 2 to 16 targets"},
      {std::string(kMaxLine + 1, ' '), "a line of more than"},
  };
  for (const auto& c : requests) {
    SCOPED_TRACE(c.line.substr(0, 80));
    WriteRequest r;
    std::string error;
    // Each line must be refused, and the reason may sit inside a longer error text.
    EXPECT_FALSE(DecodeRequest(c.line, r, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }

  // Event decoding refuses an unknown kind or icon, a negative row, an end without a result or
  // with a result beyond signed 64 bits, a target of 16, and a targetEnd with no target, the one
  // kind here that must name one.
  const struct {
    std::string line;
    const char* reason;
  } events[] = {
      {"{\"kind\":\"launchMissiles\"}", "unknown kind \"launchMissiles\""},
      {"{\"kind\":\"setStepRow\",\"row\":-1,\"progress\":\"1\",\"remaining\":\"\"}", "row is out of range"},
      {"{\"kind\":\"message\",\"id\":1,\"text\":\"x\",\"caption\":\"\",\"icon\":\"skull\",\"buttons\":\"ok\","
       "\"default\":\"ok\",\"owned\":false}",
       "unknown icon \"skull\""},
      {"{\"kind\":\"end\"}", "no result"},
      {"{\"kind\":\"end\",\"result\":18446744073709551615}", "result is out of range"},
      {"{\"kind\":\"markRowCompleted\",\"row\":0,\"target\":16}", "target is out of range"},
      {"{\"kind\":\"targetEnd\",\"result\":0,\"written\":true,\"text\":\"\"}", "no target"},
  };
  for (const auto& c : events) {
    WriterEvent e;
    std::string error;
    EXPECT_FALSE(DecodeEvent(c.line, e, error)) << c.line;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  WindowCommand command;
  std::string error;
  // An answer that is not among the known names is refused; the next line's kind is not a command
  // at all, and only its refusal is checked.
  EXPECT_FALSE(DecodeCommand("{\"kind\":\"answer\",\"id\":3,\"answer\":\"maybe\"}", command, error));
  EXPECT_NE(error.find("unknown answer"), std::string::npos) << error;
  EXPECT_FALSE(DecodeCommand("{\"kind\":\"format\"}", command, error));
  // As with writeCount in a request, an id beyond the signed 64-bit range must be refused rather
  // than wrap.
  EXPECT_FALSE(DecodeCommand("{\"kind\":\"answer\",\"id\":18446744073709551615,\"answer\":\"ok\"}", command, error));
  EXPECT_NE(error.find("id is out of range"), std::string::npos) << error;
}

}  // namespace
}  // namespace brevane::protocol
