// CMessageSender: the base of every message sender. Each sender owns a worker thread that
// sleeps on the job event and, when woken, delivers a single message file.
//
// A sender is busy from SendInSeparateThread until its thread has told the listener and
// cleared the send job; the listener is called on the sender's thread while the sender
// still reports busy. A custom job (a disconnect) never makes it busy: a send handed over
// meanwhile runs next. After each round of jobs the thread sets the idle event given to
// it, if any ("a sender can take a job").
//
// While busy, a sender takes more send jobs in line (LineUpSend), which its thread starts
// one after the other as soon as the running one has been told, without waiting for
// whoever hands out the jobs: the next messages are looked up and queued while the current
// one travels. The line holds one job while the sender has not yet delivered in its
// current run of jobs (a first connection may hang for its whole time-out, and jobs kept
// behind it would wait while other senders are free), and up to kFlowingLine jobs once
// its last job was delivered. The idle event is set when the line is down to one job or
// the sender has gone idle, so that whoever refills the line is woken once per few
// messages, not for every one. Lined-up jobs that a stop keeps from starting are told as
// not started, never as sent.
//
// Stopping is sticky: a stop request (Stop of the base, StopThread) is never cleared by
// the thread, it is checked before every wait, and a concrete sender's long waits use
// WaitForStopRequest so that they end at once. A job handed to a sender that is stopped
// before the job starts is reported failed, never dropped. StopThread joins the thread.
// Concrete senders call StopThread first in their destructors, so their thread never
// runs an operation of an object that is half destroyed.
//
// Sender threads are started by the thread launcher (Platform/ThreadLauncher.h), so they
// run at the program's normal priority even when the low-priority worker asks for them.
//
// For the senders that talk to mail servers: Disconnect may post a custom job (PostJob
// with kJobCustom) so that RunCustomJob runs on the sender's own thread, and a transfer
// in progress reads IsStopRequested to cancel itself. A sender built without a thread
// (one that another sender drives on its own thread) uses the same operations.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Event.h"

namespace SendDaemon {

class CConfiguration;

// What became of one send job, as far as its sender can tell.
struct SendOutcome {
  enum class Verdict {
    // Taken; recipientsLeft, when there are any, have still to get it.
    Sent,
    // Not sent; tried again at the next pass.
    Failed,
    // The server refused this message for good: never tried again.
    Refused,
    // Every recipient refused for good over a connection that has taken no message yet:
    // the message's own fault only if the same connection (session) takes another one,
    // since a server that refuses everyone alike is refusing the client.
    RecipientsRefused,
  };
  Verdict verdict = Verdict::Failed;
  // The connection the message went over, unique in the process; 0 for none.
  uint64_t session = 0;
  // The server's reply when it refused the account, its sender address or the connection
  // rather than the message (a log-in wanted, relaying denied); "" otherwise.
  std::string accountRefusal;
  // With Sent: the recipients refused for now (or for the account's sake), one address each.
  std::vector<std::string> recipientsLeft;
  // The sending account's own server could not be had for the message (no connection, or
  // no session: greeting, EHLO or log-in failed): the reason, naming the server; ""
  // otherwise. The account's other messages would meet the same, so they wait for the
  // next pass. Only a sender that talks to the account's relay says so (a direct
  // delivery's exchanger is the recipient domain's, not the account's).
  std::string serverUnavailable;
  // With accountRefusal, when another server than the relay of the account's settings
  // refused (a direct delivery's exchanger): its name and port; "" and 0 otherwise.
  std::string refusingHost;
  unsigned refusingPort = 0;
};

// Told the outcome of a sending job, on the sender's thread.
class IMessageSender_SendMessageEvents {
 public:
  virtual ~IMessageSender_SendMessageEvents() = default;
  virtual void OnSendSucceeded(const std::string& messageFile) = 0;
  virtual void OnSendFailed(const std::string& messageFile) = 0;
  // A job lined up behind the running one that a stop kept from ever starting: nothing was
  // sent, the message may go back where it came from. Told as a failure unless overridden.
  virtual void OnSendNotStarted(const std::string& messageFile) { OnSendFailed(messageFile); }
  // The server refused the message itself for good (a 5xx reply to its own commands): it
  // is not to be tried again. The reason is the thread's last-error text. Told as a
  // failure unless overridden.
  virtual void OnSendRefused(const std::string& messageFile) { OnSendFailed(messageFile); }
  // Every finished job (started, stopped before its start included) is told here first;
  // unless overridden, as sent, refused or failed above (a job whose recipients were all
  // refused counts as failed, one taken with recipients left as sent).
  virtual void OnSendOutcome(const std::string& messageFile, const SendOutcome& outcome);
};

class CMessageSender {
 public:
  // The most jobs in line behind a sender whose last job was delivered.
  static constexpr size_t kFlowingLine = 3;

  enum JobCode { kJobNone = 0, kJobSend = 1, kJobStop = 2, kJobCustom = 3 };

  // When this sender last delivered successfully.
  class LastDelivery {
   public:
    virtual ~LastDelivery() = default;
    virtual double GetSecondsSince() const = 0;
  };
  class ConcreteLastDelivery : public LastDelivery {
   public:
    ConcreteLastDelivery() : m_at(std::chrono::steady_clock::now()) {}
    double GetSecondsSince() const override;

   private:
    std::chrono::steady_clock::time_point m_at;
  };
  // Never delivered: the largest double, so it counts as the one that delivered longest ago.
  class NoLastDelivery : public LastDelivery {
   public:
    double GetSecondsSince() const override;
  };

  explicit CMessageSender(bool startThread);
  CMessageSender(const CMessageSender&) = delete;
  CMessageSender& operator=(const CMessageSender&) = delete;
  virtual ~CMessageSender();

  virtual bool IsBusy();
  // Delivers one message synchronously; false with the reason as the last error.
  virtual bool Send(CConfiguration* configuration, const std::string& senderAddress,
                    const std::string& recipients, const std::string& messageFile) = 0;
  // Asks the thread to end after its current job.
  virtual bool Stop();
  virtual bool Disconnect() = 0;
  virtual std::string GetName() const = 0;
  virtual bool CanSend();
  // After a Send that failed: whether the server refused the message itself for good, so
  // that trying it again would only meet the same refusal.
  virtual bool WasRefusedForGood() const { return false; }
  // After a Send: its outcome in full. Unless overridden: sent, refused for good (as
  // WasRefusedForGood tells) or failed.
  virtual SendOutcome GetLastOutcome(bool sent) const;
  virtual void RunCustomJob(void* argument);
  virtual void LogInfo(const std::string& text) = 0;
  virtual void LogError(const std::string& text) = 0;
  virtual void LogWarning(const std::string& text) = 0;
  virtual void LogVerbose(const std::string& text) = 0;
  virtual void LogDebug(const std::string& text) = 0;

  // Throws the internal error MessageSender(229) when the thread cannot be created.
  void StartThread();
  void StopThread();
  // False with "A message is already being sent" when busy, and when the sender has been
  // stopped (it would never run the job); the outcome reaches the listener later.
  bool SendInSeparateThread(CConfiguration* configuration, const std::string& senderAddress,
                            const std::string& recipients, const std::string& messageFile,
                            IMessageSender_SendMessageEvents* listener);
  // Lines a send job up behind the running one (and those in line); false (and nothing
  // lined up) when the sender is not busy, its line is full, or it has been stopped.
  bool LineUpSend(CConfiguration* configuration, const std::string& senderAddress, const std::string& recipients,
                  const std::string& messageFile, IMessageSender_SendMessageEvents* listener);
  // True while a send job runs with room in line and no stop was asked: LineUpSend would
  // take a job now.
  bool HasRoomInLine() const;
  // The jobs waiting in line now.
  size_t GetLineLength() const;
  void PostJob(int code);

  std::shared_ptr<const LastDelivery> GetLastDelivery() const;
  bool IsStopRequested() const { return m_stop.load(); }
  // Waits up to the time given; true as soon as a stop is requested (also before), or
  // as soon as endEarly (when given) answers true after a WakeWaits.
  bool WaitForStopRequest(std::chrono::milliseconds timeout, const std::function<bool()>& endEarly = {});
  // Set after every job once the sender is idle again; not owned.
  void SetIdleEvent(Platform::Event* idleEvent) { m_idleEvent.store(idleEvent); }

 protected:
  // Sets the sticky stop request and wakes the thread and every WaitForStopRequest.
  void RequestStop();
  // The message file of the job that starts next, when one waits in line.
  bool PeekNextJobFile(std::string& messageFile) const;
  // Wakes every WaitForStopRequest to test its endEarly again.
  void WakeWaits();

 private:
  struct SendJob {
    CConfiguration* configuration = nullptr;
    std::string senderAddress;
    std::string recipients;
    std::string messageFile;
    IMessageSender_SendMessageEvents* listener = nullptr;
  };

  void ThreadProc();
  void RunSendJob();
  // After a send job: the first job in line becomes the running one (true; wake tells
  // whether the line is low enough to ask for more); otherwise the sender stops being busy,
  // and the jobs in line that a stop kept back are told as not started.
  bool StartLinedUpJob(bool& wake);
  // Under m_jobLock: how many jobs the line takes now.
  size_t LineRoomLocked() const;

  std::shared_ptr<const LastDelivery> m_lastDelivery;
  std::thread m_thread;

  mutable std::mutex m_jobLock;
  std::condition_variable m_stopSignal;
  SendJob m_job;
  std::deque<SendJob> m_line;
  // The last job of the current run of jobs was delivered: the line may grow.
  bool m_flowing = false;
  int m_jobCode = kJobNone;
  bool m_customPending = false;
  Platform::Event m_jobEvent{Platform::EventReset::Manual};
  std::atomic<bool> m_stop{false};
  std::atomic<Platform::Event*> m_idleEvent{nullptr};
};

// The registry of sender classes by name (compared case-sensitively). It is made on first
// use with the senders of this library registered; a name is never registered twice.
class CSenderFactory {
 public:
  using Creator = std::function<CMessageSender*()>;

  // False with the invalid-arguments internal error MessageSender(364) for a missing
  // creator or a name already registered.
  bool RegisterSender(const std::string& name, Creator creator);
  // A new sender owned by the caller, or null with the internal error as the last error
  // (MessageSender(326) for an unknown name).
  CMessageSender* CreateSender(const std::string& name) const;

 private:
  mutable std::mutex m_lock;
  std::map<std::string, Creator> m_creators;
};

CSenderFactory& GetSenderFactory();

}  // namespace SendDaemon
