#include "app/completion_model.h"

namespace brevane {

namespace {
// The first boot entry starts from the local disk and asks before installing.
constexpr int kLocalDiskBootOption = 1;
}  // namespace

CompletionModel::CompletionModel(JobStage jobStage, ReleaseKind isoKind, int bootOption)
    : shown_(jobStage == JobStage::Done),
      warning_(isoKind != ReleaseKind::Diag && bootOption != kLocalDiskBootOption) {}

void CompletionModel::open() {
  open_ = shown_;
}

void CompletionModel::pressButton(int /*id*/) {
  open_ = false;
}

}  // namespace brevane
