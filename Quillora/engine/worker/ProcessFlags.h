// The three process flags through which the GUI thread steers the worker thread.
//
// in-progress: set while a pass is running (only the worker writes it); inactive: the user
// stopped the server; exit: the program is closing. Each is an atomic word, so either
// thread reads and writes it without a lock. The inactive and exit flags are the two stop
// flags of Quillora/store/StopRequest.h, so IsStopRequested (polled by every long loop of the
// engine) turns true as soon as either is raised.
#pragma once

#include <cstdint>

#include "Quillora/store/StopRequest.h"

int IsProcessingInProgress();

int IsInactive();
void SetInactive();
void ClearInactive();

// Counts the user's starts of the server (ResumeProcessing), so that the worker can tell
// whether the user started it while a send-only pass had lifted the inactive flag.
uint64_t GetResumeCount();
void NoteUserResume();

// The user asked for a pass now (Send/receive); taking the request clears it.
void NoteUserPassRequest();
bool TakeUserPassRequest();
// The same for a send-only pass (the SMTP test of the Mail Servers page).
void NoteSendOnceRequest();
bool TakeSendOnceRequest();

// The send-only pass that the settings file asks for ([Service] SendOnce nonzero), a
// request that outlives the program. A send-only pass serves it at its end
// (ServeSendOnceSetting): the value goes back to 0. When the file refuses that write,
// an error line names the file and the reason, and the request counts as served: it
// asks for no further pass (IsSendOnceSettingAsked) until the user asks again (the
// request in memory, which a pass serves again) or the value can be cleared, which each
// look tries again without a word; a value set after that is a new request.
bool IsSendOnceSettingAsked();
// False, after the error line, when the value could not be cleared.
bool ServeSendOnceSetting();

// IsExitRequested() is the exit flag of StopRequest.h.
void RequestWorkerExit();

// The bookkeeping at the start and the two ends of a pass (log line and in-progress
// flag). OnProcessingFinished first stores the current time as [Service] LastCompleted;
// when the settings file refuses it, it logs an error that names the file and the reason,
// ends the pass as OnProcessingFailed does and answers false.
void OnProcessingStarted();
bool OnProcessingFinished();
void OnProcessingFailed();
