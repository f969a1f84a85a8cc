#include "writer/format_stage.h"

#include "base/text.h"
#include "platform/messages.h"
#include "writer/job_stage.h"

namespace brevane {

namespace {

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 character.
std::string CutUtf8Bytes(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

std::string CutVolumeLabel(const std::string& label) {
  // mkntfs takes the label as UTF-8 and refuses anything else; the release name
  // comes from the image and may be in the old 8-bit code page.
  const std::string utf8 = ToUtf8(label);
  // The volume stores the label in UTF-16, where a character beyond the basic plane
  // (a four-byte sequence) takes two of the eleven places.
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) == 0x80) continue;  // inside a character
    const std::size_t needed = byte >= 0xF0 ? 2 : 1;
    if (units + needed > kVolumeLabelLength) return utf8.substr(0, i);
    units += needed;
  }
  return utf8;
}

bool FormatCallback(JobTicket& ticket, Messages& messages, FormatCommand command, std::uint32_t,
                    const FormatReport& report) {
  switch (command) {
    case FormatCommand::Progress: ticket.setProgress(static_cast<std::int32_t>(report.percent)); break;
    case FormatCommand::StructureWritten: ticket.setProgress(100); break;
    case FormatCommand::InsufficientRights:
      messages.show(ErrorBox("Format Error\nInsufficient rights!"));
      ticket.fail("Format Error: Insufficient rights!");
      break;
    case FormatCommand::Finished:
      if (report.success) {
        ticket.setDone(JobSentinel::FormatDone);
      } else {
        messages.show(ErrorBox(kFormatFailedText, kFormatFailedCaption));
        ticket.fail("Brevane cannot format this drive");
      }
      break;
    case FormatCommand::Output:
      // The formatter's own words come before its end, and say best why it failed.
      messages.show(ErrorBox(CutUtf8Bytes(report.text, kFormatOutputLimit)));
      ticket.explain(CutUtf8Bytes(report.text, kFormatOutputLimit));
      break;
    default: break;
  }
  return true;
}

bool FormatVolume(JobTicket& ticket, Messages& messages, Formatter& formatter, const std::string& root,
                  const std::string& label) {
  bool ended = false;
  formatter.format(root, CutVolumeLabel(label),
                   [&](FormatCommand command, std::uint32_t subAction, const FormatReport& report) {
                     if (command == FormatCommand::Finished || command == FormatCommand::InsufficientRights) {
                       ended = true;
                     }
                     return FormatCallback(ticket, messages, command, subAction, report);
                   });
  if (ended) return true;
  // Without a final report the job would wait for this stage forever.
  FormatCallback(ticket, messages, FormatCommand::Finished, 0, {0, false, {}});
  return false;
}

bool FormatWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, Formatter& formatter) {
  switch (formatter.load()) {
    case Formatter::Availability::Ready: break;
    case Formatter::Availability::Missing:
      messages.show(ErrorBox("Failed to load " + formatter.toolName() + ". exiting."));
      ticket.fail("Failed to load " + formatter.toolName());
      return false;
    case Formatter::Availability::Unusable:
      messages.show(ErrorBox("Can't get proc address of " + formatter.toolName() + ". exiting."));
      ticket.fail("Can't get proc address of " + formatter.toolName());
      return false;
  }
  ticket.withState([](JobState& s) { s.jobStage.store(ToInt(JobStage::Formatting), std::memory_order_release); });
  FormatVolume(ticket, messages, formatter, params.targetRoot, params.volumeLabel);
  return true;
}

WorkerEntry FormatWorkerEntry(Messages& messages, Formatter& formatter) {
  return [&messages, &formatter](JobTicket ticket, const WorkerParams& params) {
    FormatWorker(ticket, params, messages, formatter);
  };
}

}  // namespace brevane
