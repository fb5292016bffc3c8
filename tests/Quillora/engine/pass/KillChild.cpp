// The child process of the pass kill test: one processing pass after the program's
// start-up, over the data folder of the test that started it (QUILLORA_TEST_HOME), killed
// with SIGKILL right after the n-th lasting change it makes while the given step runs: a
// change in the mail folders or bytes sent to a server (KillHooks.c).
//
//   engine_pass_kill_child <step> <n> [prefix]   step: the step's status code (0: the
//                                                 preparation before the first); n 0: no kill;
//                                                 prefix: more files whose changes count
//
// Exits 0 after a pass that finished, 1 after one that finished with errors, and prints
// the number of lasting changes made in each step, and which of them were the first and
// the last to a file of the prefix ("<step> <count> <first> <last>" lines, 0 for none).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/StatusSink.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/pass/EnginePassFunctions.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/DataFieldEngineSource.h"
#include "tests/Quillora/engine/pass/KillHooks.h"

namespace {

constexpr ServerStatus kSteps[] = {ServerStatus::Receiving, ServerStatus::ApplyingRules, ServerStatus::FollowingUp,
                                   ServerStatus::CleaningUp, ServerStatus::Sending};

// The step in hand follows the pass's posts; posts within a step (a message received,
// removed or sent) and the end of the pass leave it.
class StepFollower : public Platform::IStatusSink {
 public:
  void Post(const Platform::StatusPost& post) noexcept override {
    for (const ServerStatus step : kSteps)
      if (post.code == static_cast<int>(step)) KillHooks_SetStep(post.code);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const std::string mailFolder = JoinPath(GetAppDataFolder(), "Mail") + "/";
  KillHooks_Arm(std::atoi(argv[1]), std::atol(argv[2]), mailFolder.c_str());
  if (argc == 4) KillHooks_AlsoCount(argv[3]);
  StepFollower follower;
  InstallDataFieldValueSource();
  InstallEngine();
  Platform::RegisterStatusSink(&follower);
  const PassOutcome outcome = RunProcessingPass(false);
  Platform::RegisterStatusSink(nullptr);
  // Step 0 is the preparation, before the first step: the inbox folders' hand-on.
  std::printf("0 %ld %ld %ld\n", KillHooks_Count(0), KillHooks_FirstAlso(0), KillHooks_LastAlso(0));
  for (const ServerStatus step : kSteps)
    std::printf("%d %ld %ld %ld\n", static_cast<int>(step), KillHooks_Count(static_cast<int>(step)),
                KillHooks_FirstAlso(static_cast<int>(step)), KillHooks_LastAlso(static_cast<int>(step)));
  return outcome == PassOutcome::Finished ? 0 : 1;
}
