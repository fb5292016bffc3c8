// Starting, stopping and triggering the server from the GUI thread.
//
// Every operation is cheap and safe at any time; only StopProcessingAndWait blocks, and
// it keeps the GUI thread's messages flowing (IsWaitCancelled) while it waits, so the
// window goes on showing the status of the pass that is finishing.
#pragma once

// Starts the server: from its next cycle on, the worker follows the schedule again.
void ResumeProcessing();
// 1 when the server is not stopped.
int IsProcessingEnabled();
// Stops the server and returns once no pass is in progress; with showWaitDialog the wait
// dialog says "Waiting till processing stops..." meanwhile.
void StopProcessingAndWait(bool showWaitDialog);
// sendOnce nonzero: one send-only pass ([Service] SendOnce := sendOnce); 0: a full pass
// at the next cycle ([Service] LastCompleted := 0). The worker is also told in memory,
// so a request whose settings write fails (a full disk) still starts its pass.
void RequestProcessingNow(int sendOnce);

// The server as the data-archive dialog sees it.
class IMainLoop {
 public:
  virtual ~IMainLoop() = default;
  virtual void StopAndWait() = 0;
  virtual void Resume() = 0;
  virtual bool IsEnabled() = 0;
};

class CMainLoop : public IMainLoop {
 public:
  void StopAndWait() override { StopProcessingAndWait(true); }
  void Resume() override { ResumeProcessing(); }
  bool IsEnabled() override { return IsProcessingEnabled() != 0; }
};
