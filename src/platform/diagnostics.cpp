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

}  // namespace brevane
