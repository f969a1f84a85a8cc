#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "writer/stage_launcher.h"
#include "writer/write_job.h"
#include "writer/write_job_view.h"

namespace brevane::test {

// Records every view call as a line, for sequence assertions, and keeps the rows.
class RecordingView final : public WriteJobView {
 public:
  struct Row {
    int number;
    std::string text, progress, remaining;
    bool completed = false;
  };

  int addStepRow(int number, const std::string& text) override {
    rows.push_back({number, text, "", ""});
    log.push_back("row " + std::to_string(number) + " " + text);
    return static_cast<int>(rows.size()) - 1;
  }
  void setStepRow(int row, const std::string& progress, const std::string& remaining) override {
    rows.at(static_cast<std::size_t>(row)).progress = progress;
    rows.at(static_cast<std::size_t>(row)).remaining = remaining;
  }
  void markRowCompleted(int row) override {
    setStepRow(row, "Completed", "");
    rows.at(static_cast<std::size_t>(row)).completed = true;
    log.push_back("completed " + std::to_string(row));
  }
  void setStepsText(const std::string& text) override {
    stepsText = text;
    log.push_back("steps " + text);
  }
  void setOverallBar(int position) override { bar = position; }
  void setElapsedText(const std::string& text) override { elapsed = text; }
  void stopTimer() override { log.push_back("stop timer"); }
  void bringToForeground() override { log.push_back("foreground"); }
  void playCompletionSound() override { log.push_back("sound"); }
  void showCompletionDialog() override { log.push_back("completion dialog"); }
  void endWindow(int result) override { log.push_back("end " + std::to_string(result)); }
  void repaint() override {}

  std::vector<Row> rows;
  std::vector<std::string> log;
  std::string stepsText, elapsed;
  int bar = -1;
};

// Records launches; a test plays the worker by storing through the ticket.
class FakeLauncher final : public StageLauncher {
 public:
  bool launch(WorkerKind kind, JobTicket ticket, WorkerParams workerParams) override {
    kinds.push_back(kind);
    tickets.push_back(ticket);
    params.push_back(std::move(workerParams));
    return !failNext;
  }
  std::vector<WorkerKind> kinds;
  std::vector<JobTicket> tickets;
  std::vector<WorkerParams> params;
  bool failNext = false;
};

class FakePayload final : public PayloadStep {
 public:
  bool WritePayload() override {
    ++calls;
    return succeed;
  }
  int calls = 0;
  bool succeed = true;
};

class FakeFinisher final : public VolumeFinisher {
 public:
  void FinishVolume(const std::string& targetRoot) override { finished.push_back(targetRoot); }
  std::vector<std::string> finished;
};

// Counts the worker threads that run a wrapped entry, so that a test can wait for
// its detached workers before the state they were given goes away.
class WorkerTracker {
 public:
  WorkerEntry wrap(WorkerEntry entry) {
    return [this, entry = std::move(entry)](JobTicket ticket, const WorkerParams& params) {
      {
        std::lock_guard lock(mutex_);
        ++running_;
      }
      entry(ticket, params);
      std::lock_guard lock(mutex_);
      if (--running_ == 0) idle_.notify_all();
    };
  }
  // True when no wrapped worker runs any more (within the time limit).
  bool waitIdle(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace brevane::test
