#include "platform/diagnostics.h"

#include <mutex>
#include <utility>

namespace brevane {

namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by SinkMutex. Calls hold the lock, so a sink being replaced (its stream
// about to go) is never in use by a worker thread's line.
DiagnosticsSink& CurrentSink() {
  static DiagnosticsSink sink;
  return sink;
}

}  // namespace

void Diagnose(std::string_view line) {
  std::lock_guard lock(SinkMutex());
  if (CurrentSink()) CurrentSink()(line);
}

ScopedDiagnosticsSink::ScopedDiagnosticsSink(DiagnosticsSink sink) {
  std::lock_guard lock(SinkMutex());
  previous_ = std::exchange(CurrentSink(), std::move(sink));
}

ScopedDiagnosticsSink::~ScopedDiagnosticsSink() {
  std::lock_guard lock(SinkMutex());
  CurrentSink() = std::move(previous_);
}

DiagnosticsStream::DiagnosticsStream() : std::ostream(&buffer_) {}
DiagnosticsStream::~DiagnosticsStream() = default;

DiagnosticsStream::LineBuffer::~LineBuffer() {
  if (!line_.empty()) Diagnose(line_);
}

DiagnosticsStream::LineBuffer::int_type DiagnosticsStream::LineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (traits_type::to_char_type(c) == '\n') {
    Diagnose(line_);
    line_.clear();
  } else {
    line_ += traits_type::to_char_type(c);
  }
  return c;
}

}  // namespace brevane
