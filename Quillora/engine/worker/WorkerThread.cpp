// The worker thread's cycle and its start and end.
#include "Quillora/engine/worker/WorkerThread.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "Platform/ThreadPriority.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "Quillora/engine/worker/ProcessFlags.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/Schedule.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/engine/worker/WorkerStrings.h"
#include "Quillora/Shared/Utility/WaitDialog.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Runs the processing cycle on a thread of its own, from StartWorkerThread until EndWorkerThread
// asks for the exit and joins it. The loop copies the hooks and timings once as it begins, so they
// must be set before the start to take effect. Each cycle chooses at most one pass, full or
// send-only, then posts a status and sleeps in short steps. Exceptions from a pass are logged and
// the loop goes on.
std::mutex g_lock;  // guards the hooks, the timings and the thread handle
WorkerHooks g_hooks;
WorkerTimings g_timings;
std::thread g_thread;
// Lets EndWorkerThread poll for the end instead of blocking in join, which would stop the window
// messages.
std::atomic<bool> g_threadEnded{false};
std::atomic<unsigned> g_exitCode{0};

// Returns a copy, so the hooks run without g_lock held and may themselves call SetWorkerHooks.
WorkerHooks Hooks() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_hooks;
}

WorkerTimings Timings() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_timings;
}

// A null e stands for an exception that is not a CException. An empty message takes the plain
// text, so the line does not break off after "Aborting:".
void LogAborting(const CException* e) {
  const std::string format = LoadResourceString(IDS_ABORTING_WITH_REASON);
  if (e == nullptr) {
    const CVekException unknown(LoadResourceString(IDS_UNKNOWN_EXCEPTION));
    WriteEventLog(LOG_FATAL, FormatExceptionMessage(format, &unknown));
  } else if (e->GetErrorMessage().empty()) {
    WriteEventLog(LOG_FATAL, LoadResourceString(IDS_ABORTING));
  } else {
    WriteEventLog(LOG_FATAL, FormatExceptionMessage(format, e));
  }
}

}  // namespace

void SetWorkerHooks(WorkerHooks hooks) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_hooks = std::move(hooks);
}

void SetWorkerTimings(const WorkerTimings& timings) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_timings = timings;
}

unsigned WorkerThreadProc() {
  RegisterWorkerThread();
  const WorkerHooks hooks = Hooks();
  const WorkerTimings timings = Timings();
  try {
    if (hooks.openAutoresponders) hooks.openAutoresponders();
  } catch (const CException& e) {
    LogAborting(&e);  // the first pass tries again
  } catch (...) {
    LogAborting(nullptr);
  }

  SteadyClock::time_point retryNotBefore = SteadyClock::time_point::min();
  // The user's Send/receive waits here until a full pass starts (while the server is
  // stopped, until it is started): the LastCompleted := 0 that also asks for it is a
  // write to the settings file, which a full disk refuses without a word.
  bool userPassWaiting = false;
  while (!IsExitRequested()) {
    try {
      if (hooks.clearDataFields) hooks.clearDataFields();
    } catch (const CException&) {
    }
    if (TakeUserPassRequest()) {
      userPassWaiting = true;
      // Ends a running back-off: after a failure at 0 s with the default 60 s, a request at 10 s
      // can start its pass at once.
      retryNotBefore = SteadyClock::time_point::min();
    }
    // Declared outside the try so that the handlers can tell which pass threw: a failed send-only
    // pass starts no back-off.
    bool fullPass = false;
    try {
      fullPass = IsInactive() == 0 && (userPassWaiting || IsProcessingDue() != 0) &&
                 SteadyClock::now() >= retryNotBefore;
      if (fullPass) {
        // Cleared before the pass, so a pass that fails is not repeated as the user's request.
        userPassWaiting = false;
        if (RunProcessingPass(false) == PassOutcome::FinishedWithErrors) {
          retryNotBefore = SteadyClock::now() + timings.failureBackoff;
        }
      } else if (TakeSendOnceRequest() || IsSendOnceSettingAsked()) {
        // Reached whenever no full pass starts, so also while the server is stopped or a back-off
        // runs.
        RunSendOncePass();
      }
    } catch (const CException& e) {
      if (fullPass) retryNotBefore = SteadyClock::now() + timings.failureBackoff;
      LogAborting(&e);
    } catch (...) {
      if (fullPass) retryNotBefore = SteadyClock::now() + timings.failureBackoff;
      LogAborting(nullptr);
    }
    PostServerStatus(IsInactive() != 0 ? ServerStatus::Inactive : ServerStatus::Idle, 0);
    for (int i = 0; i < timings.waitSteps && !IsExitRequested(); ++i) {
      std::this_thread::sleep_for(timings.waitStep);
    }
  }
  PostServerStatus(ServerStatus::Stopped, 0);
  return 0;
}

bool StartWorkerThread() {
  std::lock_guard<std::mutex> guard(g_lock);
  // A thread that has ended stays joinable until EndWorkerThread joins it, so a new start is
  // refused until then.
  if (g_thread.joinable()) return false;
  if (ReadIntSetting("Execution", "AutostartService", 1) == 0) StopProcessingAndWait(false);
  // A true left from an earlier run would make EndWorkerThread skip its message loop and block in
  // join.
  g_threadEnded.store(false);
  g_thread = std::thread([] {
    // Refused only by an unusual system policy; the worker then runs at normal priority.
    Platform::SetCurrentThreadIdlePriority();
    g_exitCode.store(WorkerThreadProc());
    g_threadEnded.store(true, std::memory_order_release);
  });
  return true;
}

unsigned EndWorkerThread() {
  RequestWorkerExit();
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Takes the handle out under the lock but waits without it: the worker needs g_lock in Hooks
    // and Timings and could otherwise never finish.
    thread.swap(g_thread);
  }
  if (!thread.joinable()) return 0;
  while (!g_threadEnded.load(std::memory_order_acquire)) {
    PumpWaitMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread.join();
  return g_exitCode.load();
}
