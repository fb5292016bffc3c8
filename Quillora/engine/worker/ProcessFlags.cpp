// Process flags, the user's requests and the start and finish bookkeeping of a pass.
#include "Quillora/engine/worker/ProcessFlags.h"

#include <atomic>
#include <ctime>
#include <string>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/EngineClock.h"
#include "Quillora/engine/worker/Schedule.h"

namespace {

std::atomic<int> g_inProgress{0};
std::atomic<uint64_t> g_resumeCount{0};
std::atomic<bool> g_userPassRequest{false};
std::atomic<bool> g_sendOnceRequest{false};
// The settings' send-only request was served, but its value could not be cleared.
std::atomic<bool> g_sendOnceSettingServed{false};

// The error line of a value the settings file refused: what, which file, why, and what
// follows from it.
void LogSettingsRefused(const std::string& what, const std::string& consequence) {
  std::string reason = PlatformErrorText(GetLastPlatformError());
  if (reason.empty()) reason = "Unknown error.";
  WriteEventLog(LOG_ERROR, what + " in the settings file \"" + GetSettingsFilePath() + "\": " + reason + " " +
                               consequence + "\n");
}

bool ClearSendOnceSetting() { return WriteIntSetting(0, "Service", "SendOnce"); }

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

bool IsSendOnceSettingAsked() {
  if (GetSendOnce() == 0) {
    g_sendOnceSettingServed.store(false);
    return false;
  }
  if (!g_sendOnceSettingServed.load()) return true;
  // The value left over from a served request: the pass that served it said why it could
  // not be cleared, so another try, about once a second, says nothing.
  if (ClearSendOnceSetting()) g_sendOnceSettingServed.store(false);
  return false;
}

bool ServeSendOnceSetting() {
  // Left set, the value would start a send-only pass at each of the worker's cycles.
  if (GetSendOnce() == 0 || ClearSendOnceSetting()) {
    g_sendOnceSettingServed.store(false);
    return true;
  }
  g_sendOnceSettingServed.store(true);
  LogSettingsRefused("The request of a send-only pass cannot be cleared",
                     "It counts as served: the send-only pass runs again when it is asked for again.");
  return false;
}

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
    LogSettingsRefused("The end of the pass cannot be recorded",
                       "Until it can, each pass is followed by the pause after a failed one.");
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
