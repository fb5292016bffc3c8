// Process flags and the start and finish bookkeeping of a pass.
#include "Quillora/engine/worker/ProcessFlags.h"

#include <atomic>
#include <ctime>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/EngineClock.h"

namespace {

std::atomic<int> g_inProgress{0};
std::atomic<uint64_t> g_resumeCount{0};
std::atomic<bool> g_userPassRequest{false};
std::atomic<bool> g_sendOnceRequest{false};

}  // namespace

int IsProcessingInProgress() { return g_inProgress.load(std::memory_order_acquire); }

int IsInactive() { return IsServerStopRequested() ? 1 : 0; }
void SetInactive() { SetServerStopRequested(true); }
void ClearInactive() { SetServerStopRequested(false); }

uint64_t GetResumeCount() { return g_resumeCount.load(std::memory_order_acquire); }
void NoteUserResume() { g_resumeCount.fetch_add(1, std::memory_order_acq_rel); }

void NoteUserPassRequest() { g_userPassRequest.store(true, std::memory_order_release); }
bool TakeUserPassRequest() { return g_userPassRequest.exchange(false, std::memory_order_acq_rel); }

void NoteSendOnceRequest() { g_sendOnceRequest.store(true, std::memory_order_release); }
bool TakeSendOnceRequest() { return g_sendOnceRequest.exchange(false, std::memory_order_acq_rel); }

void RequestWorkerExit() { SetExitRequested(true); }

void OnProcessingStarted() {
  WriteEventLog(LOG_INFO, "Processing started (" + GetProductVersionString() + ").\n");
  g_inProgress.store(1, std::memory_order_release);
}

bool OnProcessingFinished() {
  // The schedule counts from this value: unwritten, the same time stays due and the next
  // pass would start at the worker's next cycle, a second later, again and again. So the
  // pass fails, with the file and the reason, and the worker waits as after any failure.
  if (!WriteIntSetting(static_cast<int32_t>(EngineNow()), "Service", "LastCompleted")) {
    std::string reason = PlatformErrorText(GetLastPlatformError());
    if (reason.empty()) reason = "Unknown error.";
    WriteEventLog(LOG_ERROR, "The end of the pass cannot be recorded in the settings file \"" + GetSettingsFilePath() +
                                 "\": " + reason + " Until it can, each pass is followed by the pause after a failed "
                                 "one.\n");
    OnProcessingFailed();
    return false;
  }
  WriteEventLog(LOG_INFO, "Processing finished.\n");
  g_inProgress.store(0, std::memory_order_release);
  return true;
}

void OnProcessingFailed() {
  WriteEventLog(LOG_INFO, "Processing finished. One or more errors or user abort.\n");
  g_inProgress.store(0, std::memory_order_release);
}
