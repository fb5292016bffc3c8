// The GUI thread's control of the server.
#include "Quillora/engine/worker/ProcessControl.h"

#include <chrono>
#include <thread>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/worker/ProcessFlags.h"
#include "Quillora/Shared/Utility/WaitDialog.h"

void ResumeProcessing() {
  NoteUserResume();
  ClearInactive();
}

int IsProcessingEnabled() { return IsInactive() == 0 ? 1 : 0; }

void StopProcessingAndWait(bool showWaitDialog) {
  CWaitScope wait;
  if (showWaitDialog) wait.Show("Waiting till processing stops...", nullptr, 0, WAIT_PROGRESS_EVERY_LEVEL);
  SetInactive();
  // No time-out: every pass clears the flag on every way out, and the stop flag makes
  // the running pass's loops end early.
  while (IsProcessingInProgress() != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    IsWaitCancelled();  // keeps the window alive; its answer does not end the wait
  }
}

void RequestProcessingNow(int sendOnce) {
  // The settings keep the request for whoever reads them; the worker goes by the flag,
  // which no full disk can refuse.
  if (sendOnce != 0) {
    WriteIntSetting(sendOnce, "Service", "SendOnce");
    NoteSendOnceRequest();
  } else {
    WriteIntSetting(0, "Service", "LastCompleted");
    NoteUserPassRequest();
  }
}
