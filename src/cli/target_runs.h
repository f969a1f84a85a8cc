#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brevane {

struct AppState;
struct CliContext;
struct DriveRecord;
struct JobPlan;
struct SystemPaths;
struct WriteJobOptions;
class MainWindowModel;

// One target of the command, as it was named.
struct TargetName {
  std::string root;
  bool imageFile = false;
};

// Whether two names reach one device or file.
bool SameTarget(const std::string& a, const std::string& b);

// The targets of one write command, each held from before the question until the
// command ends, and one write job per target once the write is confirmed.
class WriteTargets {
 public:
  explicit WriteTargets(CliContext& context);
  ~WriteTargets();
  WriteTargets(const WriteTargets&) = delete;
  WriteTargets& operator=(const WriteTargets&) = delete;

  // Holds every named target (an image file made `imageSize` bytes; see
  // HoldWriteTarget). 0, or 1 with the reason in `why` and every image made so far
  // removed.
  int hold(const std::vector<TargetName>& names, std::uint64_t imageSize, const SystemPaths& paths, std::string& why);
  std::size_t size() const { return runs_.size(); }
  const DriveRecord& first() const;
  // Every target must hold the write, or none is written: the one that cannot is
  // named in its box. Its root, or "" when every one can.
  std::string tooSmall(const AppState& state) const;
  // The list the question shows when the write goes to several targets.
  void print() const;
  // After a refusal: the image files the command made go again.
  void removeCreatedImages();

  // Writes every target at once, one job per target (see RunJobsToEnd) with the
  // operator's choices in `state` and the capacity check's `plan`; tells `model`
  // each job's end. With several targets each box and line names its target, one
  // that fails leaves the others running, and a summary accounts for each. The
  // command's exit code: 0 only when every target was written.
  int run(const AppState& state, const JobPlan& plan, const WriteJobOptions& options, MainWindowModel& model);

 private:
  struct Run;
  // The summary of several targets; the exit code.
  int summarize(std::size_t written, bool completionWarning) const;

  CliContext& context_;
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace brevane
