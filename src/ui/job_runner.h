#pragma once

namespace brevane {

struct AppState;

// Runs a confirmed write job while the main window is hidden: shows the progress
// window until the job ends and returns its result (0 completed or stopped, 1
// failed), which the main window records.
class JobRunner {
 public:
  virtual ~JobRunner() = default;
  virtual int run(AppState& state) = 0;
};

}  // namespace brevane
