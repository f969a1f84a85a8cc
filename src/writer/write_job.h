#pragma once

#include <cstdint>
#include <string>

#include "platform/target.h"
#include "writer/job_state.h"
#include "writer/stage_launcher.h"
#include "writer/write_job_view.h"

namespace brevane {

class Clock;
class Messages;
struct JobState;

// The configuration and hotfix payload, written on the window thread between the
// bootable and hotfix stages. False when it failed (it has shown its own message).
class PayloadStep {
 public:
  virtual ~PayloadStep() = default;
  [[nodiscard]] virtual bool WritePayload() = 0;
};

struct WriteJobParts {
  StageLauncher& launcher;
  PayloadStep& payload;
  VolumeFinisher& finisher;
  Messages& messages;
  const Clock& clock;
};

// What Stop asks the operator before it ends a running job.
inline constexpr const char* kStopQuestion =
    "Stopping Brevane now will leave the USB device in an invalid state.\nAre you sure you wish to stop?";

// The steps of a job: formatting, making bootable and the ISO, then the hotfix
// copy and the read-back when there are hotfixes and when it verifies.
int JobSteps(bool hotfixes, bool verify);

// Why a job whose payload step failed failed.
inline constexpr const char* kPayloadFailedReason = "the configuration could not be written onto the target";

// The step texts the progress window shows.
std::string StepsDoneText(int step, int steps);
std::string InitialStepsText(int steps);

// The job that turns the chosen target into installation media: it starts one
// stage worker at a time and moves to the next stage only when the running worker
// has stored its completion sentinel. Driven by a 50 ms timer calling Tick.
class WriteJob {
 public:
  // `job` describes what to write; every worker gets a copy of it.
  WriteJob(JobState& state, WorkerParams job, WriteJobView& view, WriteJobParts parts);

  // The window opens: reset the job fields and start formatting.
  void Start();
  // One poll of the shared fields.
  void Tick();
  // The operator asked to stop (Stop button or closing the window): asks first.
  void stop();
  // The operator has already confirmed stopping elsewhere (the window of a writer
  // process asked): ends the job at once.
  void stopConfirmed();

  bool ended() const { return ended_; }
  int result() const { return result_; }
  // The operator stopped the job: it ended with 0 but was not written to its end.
  bool stopped() const { return stopped_; }
  // Why a failed job failed, in one line; "" for any other end.
  const std::string& failure() const { return failure_; }
  int steps() const { return steps_; }

 private:
  JobTicket ticket() const;
  WorkerParams params() const;
  void end(int result);
  void showProgress(int row, int bar, std::int32_t p);
  // The overall bar with the ISO stage at isoPercent: every stage before it done.
  int copiedBar(std::int32_t isoPercent) const;
  void reportSteps();
  void setStage(std::int32_t stage);
  void setProgress(std::int32_t value);
  void startIsoStage();
  // The copy is complete; everything written is read back from the medium.
  void startVerifyStage();
  int barDivisor() const;

  JobState& state_;
  WorkerParams job_;
  WriteJobView& view_;
  WriteJobParts parts_;
  std::uint32_t startTick_ = 0;
  std::uint32_t generation_ = 0;
  int step_ = 1;
  int steps_ = 3;
  int formatRow_ = -1;
  int bootableRow_ = -1;
  int hotfixRow_ = -1;
  int isoRow_ = -1;
  int verifyRow_ = -1;
  bool ended_ = false;
  bool stopped_ = false;
  int result_ = 0;
  std::string failure_;
};

}  // namespace brevane
