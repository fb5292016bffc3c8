// The worker thread: the server of the program's texts.
//
// About once a second it runs a full pass when the server is active and the schedule is
// due, or else a send-only pass when one was asked for (once per request: one that the
// settings file keeps because it cannot be written asks no more, ProcessFlags.h); then it
// posts Idle or Inactive and sleeps in ten steps of 100 ms, testing the exit flag before
// each. It runs at the lowest priority. After a pass that failed it waits at least a minute before the next
// full pass, so that a broken dial-up or server is not tried every second; the user's
// Send/receive ends that wait, and makes a full pass due whatever the schedule says
// (kept in memory until one starts, since its settings write may fail).
#pragma once

#include <chrono>
#include <functional>

// What the worker does around the passes, supplied by the parts of the program that own
// it; an empty function does nothing.
struct WorkerHooks {
  std::function<void()> openAutoresponders;  // once, before the first cycle
  std::function<void()> clearDataFields;     // at the start of every cycle
};
void SetWorkerHooks(WorkerHooks hooks);

// The waits of the cycle; tests shorten them.
struct WorkerTimings {
  std::chrono::milliseconds waitStep{100};
  int waitSteps = 10;
  std::chrono::milliseconds failureBackoff{60000};
};
void SetWorkerTimings(const WorkerTimings& timings);

// The thread's body; 0 after an exit request.
unsigned WorkerThreadProc();

// As the application does at the end of start-up: when [Execution] AutostartService
// (default 1) is 0 the server is stopped first; then the thread is started at idle
// priority. Only one worker runs: false when one is running already.
bool StartWorkerThread();
// Asks the worker to end and waits for it, keeping the GUI thread's messages flowing;
// answers its exit code (0 when none was running).
unsigned EndWorkerThread();
