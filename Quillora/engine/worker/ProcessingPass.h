// One processing pass, a fixed chain of steps: preparation, download, rules, follow-ups,
// clean-up, sending and the closing bookkeeping.
//
// The pass owns the order, the status posts, the log lines, the error flag and the
// finish bookkeeping. What each step does to autoresponders, mailboxes and accounts comes
// from a pass-functions object, made afresh for every pass by the installed factory and
// destroyed when the pass ends: it holds the pass's incoming and outgoing account lists,
// which the preparation fills and the steps receive. A pass function returns 0 to break
// off the chain, which it must also do whenever IsStopRequested became true during its
// work, and anything else to continue; it may throw, and the step catches it, except
// CleanUpAll, which catches its own failures and answers 0. The step's line for what it
// caught is FATAL, but ERROR for a failure of the program's own files (CStorageException:
// a full disk, say), which says so and that the work waits for the next pass. A rules or
// follow-up step that ends because the window changed the tables meanwhile is no failure:
// it logs the step's "database changed" line and the pass finishes as any other
// (LastCompleted written, Finished posted), so the worker keeps to its schedule.
//
// Whatever way a pass leaves after "Processing started", the in-progress flag is back to
// 0: a pass that throws from its preparation or finish is recorded as failed (log line,
// FinishedWithErrors) with LastCompleted unchanged, and the exception goes on to the
// worker cycle. A pass whose end the settings file refuses to record ends with errors
// too (OnProcessingFinished): the schedule would otherwise find the same time still due.
#pragma once

#include <functional>
#include <memory>

class IPassFunctions {
 public:
  virtual ~IPassFunctions() = default;
  // The rows of the autoresponders' table, read under the table mutex.
  virtual int CountAutoresponders() = 0;
  // Fill the pass's incoming / outgoing account lists from the autoresponders.
  virtual void GetInAccounts() = 0;
  virtual void GetOutAccounts() = 0;
  // Remove the mail folders of "Mail/Inbox" / "Mail/Outbox" that no account uses; false
  // when a stop was requested.
  virtual bool RemoveUnusedInboxFolders() = 0;
  virtual bool RemoveUnusedOutboxFolders() = 0;
  virtual int ReceiveAll() = 0;
  virtual int ApplyRules() = 0;
  virtual int FollowUp() = 0;
  virtual int CleanUpAll() = 0;
  virtual int SendAll() = 0;
};

using PassFunctionsFactory = std::function<std::unique_ptr<IPassFunctions>()>;

// Installs the factory of the pass functions; an empty one goes back to the default,
// which finds no autoresponders (every pass ends with "No lists to process.").
void SetPassFunctionsFactory(PassFunctionsFactory factory);

enum class PassOutcome {
  Finished,            // also a pass that ended early or met a change; LastCompleted was written
  FinishedWithErrors,  // a step threw or noted a failure, or LastCompleted could not be written
};

// One pass; sendOnly runs only the apply-rules and send steps, and serves the settings'
// request of a send-only pass at its end (ServeSendOnceSetting, ProcessFlags.h), also when
// it throws: a request that cannot be cleared ends the pass with errors, LastCompleted
// unchanged.
PassOutcome RunProcessingPass(bool sendOnly);

// For a step that goes on after a failure it logged (an account whose server cannot be
// reached), and for the preparation (an inbox folder that could not be handed on): the
// pass then finishes with errors, as after an exception, so the worker waits before it
// tries again. Called on the pass's own thread.
void NotePassStepFailed();

// Runs a send-only pass, clearing the inactive flag while it runs. The flag is raised
// again afterwards only when it was raised before and the user did not start the server
// meanwhile.
PassOutcome RunSendOncePass();
