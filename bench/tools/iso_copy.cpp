// iso_copy IMAGE ISO: the ISO transfer stage's copy worker onto a formatted image
// file, then the job's end (everything written through to the disk).
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "platform/clock.h"
#include "platform/linux/linux_targets.h"
#include "platform/messages.h"
#include "writer/iso_transfer_stage.h"
#include "writer/job_stage.h"

namespace {

class StderrMessages final : public brevane::Messages {
 public:
  brevane::MessageAnswer ask(const brevane::Message& message) override {
    std::fprintf(stderr, "%s\n", message.text.c_str());
    return message.defaultAnswer;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE ISO\n", argv[0]);
    return 2;
  }
  brevane::AppState state;
  state.job.jobGeneration = 1;
  StderrMessages messages;
  brevane::SystemClock clock;
  brevane::LinuxTargetOpener opener;
  brevane::WorkerParams params{argv[2], argv[1], "BENCH", 1, 0};
  brevane::IsoCopyWorker(brevane::JobTicket(state.job, 1), params, messages, opener, clock);
  if (state.job.jobProgress.load() != brevane::ToInt(brevane::JobSentinel::IsoDone)) return 1;
  brevane::LinuxVolumeFinisher(opener).FinishVolume(argv[1]);
  return 0;
}
