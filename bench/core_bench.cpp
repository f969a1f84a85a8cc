// Micro-benchmarks of the core's hot paths.
#include <benchmark/benchmark.h>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "base/format_size.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "stats/usage_stats.h"
#include "writer/progress_weights.h"
#include "writer/write_job.h"

namespace brevane {
namespace {

// Each pass formats a different size: the value follows value * 7 + 13 (1, 20, 153, 1084, ...), so
// the inputs climb through every magnitude and then wrap modulo 2^64.
void BM_FormatSize(benchmark::State& st) {
  std::uint64_t value = 1;
  for (auto _ : st) {
    // DoNotOptimize keeps the formatted string alive, so the call cannot be dropped from the timed
    // loop.
    benchmark::DoNotOptimize(FormatSize(value));
    value = value * 7 + 13;
  }
}
BENCHMARK(BM_FormatSize);

// A full statistics file of 1000 events, as the payload writes it to every stick.
void BM_GenericEventFileText(benchmark::State& st) {
  SystemClock clock;
  UsageLog log;
  // The log is filled once, outside the timed loop, so only the building of the text is measured.
  for (int i = 0; i < 1000; ++i) RecordWindowEvent(log, clock, {"Halvern Brevane", WindowMessage::Command, 1004, 0});
  for (auto _ : st) benchmark::DoNotOptimize(GenericEventFileText(log));
}
BENCHMARK(BM_GenericEventFileText);

// Every view call does nothing, so a tick's measured cost is the job's own work and not any
// drawing.
class NullView final : public WriteJobView {
 public:
  int addStepRow(int, const std::string&) override { return 0; }
  void setStepRow(int, const std::string&, const std::string&) override {}
  void markRowCompleted(int) override {}
  void setStepsText(const std::string&) override {}
  void setOverallBar(int) override {}
  void setElapsedText(const std::string&) override {}
  void stopTimer() override {}
  void bringToForeground() override {}
  void playCompletionSound() override {}
  void showCompletionDialog() override {}
  void endWindow(int) override {}
  void repaint() override {}
};
class NullLauncher final : public StageLauncher {
 public:
  // Reports every launch as succeeded and starts nothing.
  bool launch(WorkerKind, JobTicket, WorkerParams) override { return true; }
};
class NullPayload final : public PayloadStep {
 public:
  bool WritePayload() override { return true; }
};
class NullFinisher final : public VolumeFinisher {
 public:
  void FinishVolume(const std::string&) override {}
};
class NullMessages final : public Messages {
 public:
  // Answers each message with its default, so no prompt can block the timed loop.
  MessageAnswer ask(const Message& m) override { return m.defaultAnswer; }
};

// The 50 ms tick while a copy runs: it must stay far below a millisecond.
void BM_WriteJobTick(benchmark::State& st) {
  AppState state;
  // The weights are set for a 3,000,000,000-byte job before the job is built from the same state.
  ComputeProgressWeights(state.job, 3'000'000'000, 0, false);
  NullView view;
  NullLauncher launcher;
  NullPayload payload;
  NullFinisher finisher;
  NullMessages messages;
  SystemClock clock;
  WriteJob job(state.job, DescribeJob(state), view, {launcher, payload, finisher, messages, clock});
  job.Start();
  // Set after Start, so every timed Tick begins from the same progress value.
  state.job.jobProgress = 42;
  for (auto _ : st) job.Tick();
}
BENCHMARK(BM_WriteJobTick);

}  // namespace
}  // namespace brevane
