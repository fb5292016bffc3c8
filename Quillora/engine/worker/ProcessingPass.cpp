// The processing pass and its steps.
#include "Quillora/engine/worker/ProcessingPass.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>

#include "Platform/NamedMutex.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/ProcessFlags.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/engine/worker/WorkerStrings.h"
#include "Quillora/store/TypedTable.h"

namespace {

// Until the autoresponders' store supplies the real steps there is nothing to process.
class NoAutoresponders : public IPassFunctions {
 public:
  int CountAutoresponders() override { return 0; }
  void GetInAccounts() override {}
  void GetOutAccounts() override {}
  bool RemoveUnusedInboxFolders() override { return true; }
  bool RemoveUnusedOutboxFolders() override { return true; }
  int ReceiveAll() override { return 1; }
  int ApplyRules() override { return 1; }
  int FollowUp() override { return 1; }
  int CleanUpAll() override { return 1; }
  int SendAll() override { return 1; }
};

// Set by NotePassStepFailed during a step of this thread's pass.
thread_local bool t_stepFailed = false;

std::mutex g_factoryLock;
PassFunctionsFactory g_factory;

std::unique_ptr<IPassFunctions> MakePassFunctions() {
  PassFunctionsFactory factory;
  {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    factory = g_factory;
  }
  std::unique_ptr<IPassFunctions> functions = factory ? factory() : nullptr;
  if (!functions) functions = std::make_unique<NoAutoresponders>();
  return functions;
}

// The in-progress span of one pass. Start raises the flag; Finish does the finish
// bookkeeping. Left without Finish (an exception from the preparation or from the finish
// before its bookkeeping), the pass counts as failed: the flag drops, the failure is
// logged and posted, and LastCompleted keeps its value. A send-only pass serves the
// settings' request whichever way it ends, also when it throws before it started, and
// before its outcome is posted: a request that could not be cleared is that pass's error.
class PassInProgress {
 public:
  explicit PassInProgress(bool sendOnly) : sendOnly_(sendOnly) {}
  PassInProgress(const PassInProgress&) = delete;
  PassInProgress& operator=(const PassInProgress&) = delete;
  ~PassInProgress() {
    if (ended_) return;
    if (sendOnly_) ServeSendOnceSetting();
    if (!started_) return;
    OnProcessingFailed();
    PostServerStatus(ServerStatus::FinishedWithErrors, 0);
  }

  void Start() {
    started_ = true;
    OnProcessingStarted();
  }
  // False when the pass ends with errors: it failed, or its end (or a send-only pass's
  // request) could not be recorded.
  bool Finish(bool failed) {
    ended_ = true;
    if (sendOnly_ && !ServeSendOnceSetting()) failed = true;
    if (failed) {
      OnProcessingFailed();
    } else if (OnProcessingFinished()) {
      PostServerStatus(ServerStatus::Finished, 0);
      return true;
    }
    PostServerStatus(ServerStatus::FinishedWithErrors, 0);
    return false;
  }

 private:
  const bool sendOnly_;
  bool started_ = false;
  bool ended_ = false;
};

void LogStep(const char* text) { WriteEventLog(LOG_DEBUGLVL2, std::string(text)); }

bool PrepareProcessing(IPassFunctions& functions, PassInProgress& pass) {
  pass.Start();
  if (ReadIntSetting("Service", "LimitLogSize", 1) != 0) {
    LogStep("Checking the size of the log. Will trim it if exceeds the max size.\n");
    // Kilobytes from the settings, bytes for the trim: a limit beyond what 32 bits hold in
    // bytes would wrap to a negative size and empty the log, so it stops at the largest.
    const int64_t maxBytes = int64_t{ReadIntSetting("Service", "MaxLogSize", 1024)} * 1024;
    TrimEventLog(static_cast<int32_t>(std::min<int64_t>(maxBytes, std::numeric_limits<int32_t>::max())));
  }
  LogStep("About to validate the databases.\n");
  // One hold of the table mutex from the validation to the last account read: the window
  // changes the tables only under this mutex and marks them changed (InvalidateAll) when
  // it does, so a change cannot land between the validation and the reads and fail the
  // preparation (which fails the whole pass and holds the next one back for the back-off).
  Platform::NamedMutex tableMutex(kTableMutexName);
  Platform::NamedMutexLock tables(tableMutex);
  ValidateAll(tableMutex);
  LogStep("About to repair the autoresponders.\n");
  if (functions.CountAutoresponders() <= 0) {
    LogStep("No lists to process.\n");
    return false;
  }
  PostServerStatus(ServerStatus::Preparing, 0);
  LogStep("Preparing for processing.\n");
  LogStep("Getting in-accounts information.\n");
  functions.GetInAccounts();
  if (IsStopRequested()) return false;
  LogStep("Getting out-accounts information.\n");
  functions.GetOutAccounts();
  tables.Unlock();
  LogStep("Removing unused folders.\n");
  if (IsStopRequested()) return false;
  return functions.RemoveUnusedInboxFolders() && functions.RemoveUnusedOutboxFolders();
}

struct Step {
  const char* announcement;
  ServerStatus status;
  uint32_t errorFormat;
  uint32_t databaseChanged;  // 0: the step has no such text
  int (IPassFunctions::*call)();
};

constexpr Step ReceiveStep{"About to start receiving.\n", ServerStatus::Receiving, IDS_ERROR_DOWNLOADING, 0,
                            &IPassFunctions::ReceiveAll};
constexpr Step ApplyRulesStep{"About to start applying the rules.\n", ServerStatus::ApplyingRules,
                               IDS_ERROR_APPLYING_RULES, IDS_DATABASE_CHANGED, &IPassFunctions::ApplyRules};
constexpr Step FollowUpStep{"About to start following up.\n", ServerStatus::FollowingUp, IDS_ERROR_FOLLOWING_UP,
                             IDS_DATABASE_CHANGED_FOLLOWING_UP, &IPassFunctions::FollowUp};
constexpr Step CleanUpStep{"About to start cleaning-up.\n", ServerStatus::CleaningUp,
                            IDS_ERROR_REMOVING_MESSAGES, 0, &IPassFunctions::CleanUpAll};
constexpr Step SendStep{"About to start sending.\n", ServerStatus::Sending, IDS_ERROR_SENDING, 0,
                         &IPassFunctions::SendAll};

// What a step's error line adds when the program's own files failed it.
constexpr const char* kOwnFilesFailed =
    " The program could not use its own files: the step's work waits for the next pass.";

// The step's error format filled with text, which is never read as a format.
std::string StepErrorText(const Step& step, const std::string& text) {
  const CVekException carrier(text);
  return FormatExceptionMessage(LoadResourceString(step.errorFormat), &carrier);
}

// False ends the chain. An exception sets the error flag and lets the chain go on.
bool RunStep(const Step& step, IPassFunctions& functions, int& error) {
  LogStep(step.announcement);
  PostServerStatus(step.status, 0);
  t_stepFailed = false;
  try {
    const bool goOn = (functions.*step.call)() != 0;
    if (t_stepFailed) error = 1;
    return goOn;
  } catch (const CException& e) {
    // The window changed the tables under the step: the user's edit is no failure of the
    // pass, which ends as usual (LastCompleted written, no pause before the next pass);
    // what the step left waits for the next pass, which reads the tables afresh.
    if (step.databaseChanged != 0 && IsDatabaseInvalidated()) {
      WriteEventLog(LOG_INFO, LoadResourceString(step.databaseChanged));
      if (t_stepFailed) error = 1;  // a failure noted before the change still counts
      return true;
    }
    error = 1;
    // A long message is cut to the 1023 characters a log line takes, never dropped.
    if (e.GetErrorMessage().empty()) {
      WriteEventLog(LOG_FATAL, StepErrorText(step, InternalErrorTextHere()));
    } else if (dynamic_cast<const CStorageException*>(&e) != nullptr) {
      // A full disk or a read-only folder is no fault of the program: said as such, and
      // the work waits, as every step keeps what its own files refused for the next pass.
      WriteEventLog(LOG_ERROR, StepErrorText(step, e.GetErrorMessage() + kOwnFilesFailed));
    } else {
      WriteEventLog(LOG_FATAL, FormatExceptionMessage(LoadResourceString(step.errorFormat), &e));
    }
  } catch (...) {
    error = 1;
    WriteEventLog(LOG_FATAL, StepErrorText(step, InternalErrorTextHere()));
  }
  return true;
}

bool FinishProcessing(bool failed, PassInProgress& pass) {
  const bool finished = pass.Finish(failed);
  if (ReadIntSetting("Connection", "HangUp", 0) != 0) {
    LogStep("About to hang up.\n");
    HangUpDialUp();
  }
  return finished;
}

}  // namespace

void NotePassStepFailed() { t_stepFailed = true; }

void SetPassFunctionsFactory(PassFunctionsFactory factory) {
  std::lock_guard<std::mutex> guard(g_factoryLock);
  g_factory = std::move(factory);
}

PassOutcome RunProcessingPass(bool sendOnly) {
  PassInProgress pass(sendOnly);
  std::unique_ptr<IPassFunctions> functions = MakePassFunctions();
  int error = 0;
  bool failed = false;
  t_stepFailed = false;
  if (PrepareProcessing(*functions, pass)) {
    // The preparation went on past a failure it logged: the steps run for the mail that
    // it did not hold back, and the pass ends with errors.
    if (t_stepFailed) error = 1;
    bool goOn = sendOnly || RunStep(ReceiveStep, *functions, error);
    goOn = goOn && RunStep(ApplyRulesStep, *functions, error);
    if (!sendOnly) {
      goOn = goOn && RunStep(FollowUpStep, *functions, error);
      goOn = goOn && RunStep(CleanUpStep, *functions, error);
    }
    if (goOn) RunStep(SendStep, *functions, error);
    failed = error == 1 && !IsStopRequested();
  }
  return FinishProcessing(failed, pass) ? PassOutcome::Finished : PassOutcome::FinishedWithErrors;
}

PassOutcome RunSendOncePass() {
  // Restores the flag also when the pass throws (the pass serves the request itself).
  struct Restore {
    bool wasInactive = IsInactive() != 0;
    uint64_t resumes = GetResumeCount();
    ~Restore() {
      if (wasInactive && GetResumeCount() == resumes) SetInactive();
    }
  } restore;
  if (restore.wasInactive) ClearInactive();
  return RunProcessingPass(true);
}
