// CDispatcher: hands the queued messages of one sending account to idle sender threads
// and files each message as sent, failed or blocked when its outcome comes back.
//
// One dispatch step takes the next message of the account folder. An idle sender (or a
// free sender slot) is chosen first, then the busy sender with the shortest line that
// has room (see MessageSender.h), which starts the message as soon as the jobs before it
// are done (so the next messages are looked up and queued while the current one travels).
// With no sender free and every line full the step reports "busy" without touching the
// file or asking for a sending-limit slot, and the walk stays on that message. A message whose headers give no
// sender or no recipient goes to ".Errors" with a line naming it and the reason, and the
// walk goes on. Then the daemon's sending limits are asked; a refused message moves to
// ".Blocked". Otherwise the message moves to ".Queue" and is handed to the sender. When
// ".Queue" cannot take it (a full disk, say), the message stays in the account folder,
// an error line names it and the reason, the daemon is told of a failed message, and the
// account hands out nothing more until it is initialised again (the next pass).
// Outcomes arrive on the senders' threads: sent messages move to ".Sent" (when the account
// keeps them) or are deleted (on a thread of their own, see SentFileRemover.h), failed
// ones move to ".Errors" (and from there back to the account folder at the next send
// pass), a message that the server refused for good (a 5xx reply to its own commands)
// moves to ".Errors/.Refused", where no pass takes it back, with an error line that names
// it and the refusal, and a job in line that a stop kept from starting goes back to
// the account folder. A sent file leaves the queue before the delivery is told to the
// daemon, so that a kill in between cannot send it again; one that cannot be moved into
// ".Sent" (its disk full, say) is deleted as an unkept one is, with a warning, and never
// sent again. A message taken for some
// recipients and refused for now for others is rewritten to name only those others
// (RecipientsLeft.h), told as delivered, and moves to ".Errors" to reach them at the next
// pass.
//
// Refusals of the account: a refusal that speaks of the account rather than the message
// (SendOutcome::accountRefusal: a log-in wanted, relaying denied, the sender refused)
// leaves the message failed, to be tried again, with one error line per dispatcher (that
// is, per send pass) that names the server that refused (the account's relay, or the
// outcome's refusingHost), the autoresponders the account sends for (its
// "Autoresponders" setting; the account folder without one) and the server's reply. A
// message whose every recipient was refused over a connection that had taken nothing
// yet moves to ".Errors" too and is remembered with its connection: when the same
// connection then takes a message, the refusal was the message's own and it moves on to
// ".Errors/.Refused"; when the dispatching ends (Dispatch found nothing more and no job
// is out) with such a connection that took nothing, the server refused everyone alike,
// and the account's line says so, naming the relay and the autoresponders alike.
// When the account's server cannot be had at all (SendOutcome::serverUnavailable: no
// connection, or its greeting, EHLO or log-in failed), the account's line names the
// server, the autoresponders and the reason, and the dispatcher hands out nothing more
// in the pass: the messages not yet handed out stay in the account folder, the failed
// ones in ".Errors", all for the next pass. Only the jobs already out are tried (per
// sender the one running and the one in its line), not one per message.
//
// The account's settings are read once per dispatch step, all at one look at the file
// (a snapshot), and serve the whole step; a change made meanwhile is seen by the next
// step. Whether a sent message is kept is taken in the step that hands it out.
//
// (Re)initialising returns messages blocked more than an hour ago and messages left in
// ".Queue" by an interrupted run to the account folder. Destruction stops the senders,
// waits at most 5 seconds for their reports and joins their threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Event.h"
#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/SendDaemon/MessageSender.h"
#include "Quillora/Shared/SendDaemon/SentFileRemover.h"
#include "Quillora/Shared/Utility/Observer.h"

namespace SendDaemon {

// What the dispatcher asks of and tells the send daemon.
class IDispatcher_SendMessageEvents {
 public:
  virtual ~IDispatcher_SendMessageEvents() = default;
  virtual bool CanDispatchMessage(CConfiguration* configuration, const std::string& messageFile) = 0;
  virtual void OnMessageSent(const std::string& messageFile, const std::string& senderAddress,
                             const std::string& recipients) = 0;
  virtual void OnMessageFailed() = 0;
};

// The envelope of a queued message from its headers: the sender is "X-Vek-Sender-Override"
// or "From" (the address of its first item); the recipients are "X-Vek-Recipients-Left"
// when the message has it (RecipientsLeft.h), else "X-Vek-Recipient-Override" or "To",
// then "CC" and "BCC", as bare addresses joined with ",". False with the reason as the
// last error when the header cannot be read or gives no sender or no recipient.
bool GetMessageInfo(const std::string& messageFile, std::string& senderAddress, std::string& recipients);

class CDispatcher : public CObserver, public IMessageSender_SendMessageEvents {
 public:
  // What the last Dispatch did: handed out or filed a message, found every sender busy,
  // or found nothing to do.
  enum class Step { Nothing, Progress, Busy };

  CDispatcher() = default;
  ~CDispatcher() override;

  bool Initialize(const std::string& rootFolder, CConfiguration* configuration,
                  IDispatcher_SendMessageEvents* events);
  // True while the account has work in progress or did some; false when nothing could be
  // dispatched.
  bool Dispatch();
  Step GetLastStep() const { return m_lastStep; }
  bool IsBusy() const;
  // Waits while jobs are out, pumping the shell's messages; seconds -1: no limit.
  void WaitForSenders(int seconds);
  void CancelSenders();
  void DisconnectSenders();
  void ClearSenders();
  bool InitializeSenders();
  // Waits until the files of the messages delivered so far are deleted.
  void WaitForSentFilesRemoved() { m_remover.WaitUntilDone(); }
  // Set on every sender this dispatcher makes (not owned).
  void SetSenderIdleEvent(Platform::Event* idleEvent) { m_senderIdleEvent = idleEvent; }

  int GetMaxConnections() const;
  std::string GetSendMethod() const;
  bool IsBeingUnregistered() const;
  bool GetSaveSentMessages() const;

  bool Update(CSubjectChange* change) override;
  void OnSendSucceeded(const std::string& messageFile) override;
  void OnSendFailed(const std::string& messageFile) override;
  void OnSendNotStarted(const std::string& messageFile) override;
  void OnSendRefused(const std::string& messageFile) override;
  void OnSendOutcome(const std::string& messageFile, const SendOutcome& outcome) override;

 private:
  enum class Outcome { Nothing, Progress, Busy, Failed };
  // What a queued file was handed out with.
  struct Envelope {
    std::string senderAddress;
    std::string recipients;
    bool keepSent = false;
  };
  // Messages whose every recipient was refused over one connection that has taken
  // nothing since: each one's path in ".Errors" and the reason it failed with.
  using HeldMessages = std::vector<std::pair<std::string, std::string>>;

  bool DispatchNextWithRestart();
  Outcome DispatchNext();
  Outcome DispatchMessage(const std::string& messageFile, CMessageSender* sender,
                          const std::string& senderAddress, const std::string& recipients);
  CMessageSender* FindIdleSender(const std::string& method);
  CMessageSender* CreateSenderInFreeSlot(const std::string& method);
  CMessageSender* FindSenderWithRoomInLine(const std::string& method);
  bool AnySenderBusy();
  // The file's new path, "" when the move failed (logged).
  std::string MoveToFolder(const std::string& messageFile, const std::string& folderName, bool keepTime);
  // The filing of each outcome; none of them ends the job (EndJob).
  void FileSent(const std::string& messageFile, const std::optional<Envelope>& envelope);
  void FilePartlySent(const std::string& messageFile, const std::vector<std::string>& recipientsLeft);
  void FileFailed(const std::string& messageFile);
  void FileRefused(const std::string& messageFile, const std::string& reason);
  void MoveToRefused(const std::string& messageFile, const std::string& reason);
  void HoldForSession(const std::string& messageFile, uint64_t session, const std::string& reason);
  // The connection took a message: the ones held for it were refused for their own sake.
  void ParkHeldMessages(uint64_t session);
  // The error line about the account, written at most once per dispatcher.
  void WriteAccountLine(const std::string& text);
  // "The SMTP server "host" at port n of autoresponder "names"": the relay of the
  // account's settings (or otherHost at otherPort, when given), and whom the account
  // sends for ("Autoresponders"), or the account folder where the settings name nobody.
  std::string AccountServerName(const std::string& otherHost = "", unsigned otherPort = 0) const;
  // The account's line for connections whose every message was refused.
  void SettleHeldMessages(const std::map<uint64_t, HeldMessages>& held);
  // The end of one job: the active count goes down (after the settling above when this
  // was the last job out and the dispatching has ended).
  void EndJob();
  bool ReleaseBlockedMessages();
  bool UndoQueueFolder();
  int GetActiveCount() const;
  void ChangeActiveCount(int delta);
  // The envelope a queued file was handed out with, taken out of the list.
  std::optional<Envelope> TakeEnvelope(const std::string& messageFile);
  // The values of the settings given (null: none), with the defaults the getters above use.
  static int MaxConnectionsIn(const CConfiguration* settings);
  static std::string SendMethodIn(const CConfiguration* settings);
  static bool UnregisteringIn(const CConfiguration* settings);
  static bool KeepSentIn(const CConfiguration* settings);
  // The step's settings: null without a configuration.
  const CConfiguration* StepSettings() const { return m_configuration != nullptr ? &m_stepSettings : nullptr; }

  // Declared first, destroyed last: the senders hand it files until they are joined.
  CSentFileRemover m_remover;
  std::string m_accountName;
  CConfiguration* m_configuration = nullptr;
  // The snapshot of m_configuration taken by the current dispatch step (the dispatching
  // thread's only).
  CConfiguration m_stepSettings;
  CMessageIterator m_iterator;
  std::vector<std::unique_ptr<CMessageSender>> m_senders;
  CAccount m_account;
  // ".Queue", open while m_queueOpen (the dispatching thread's only).
  CBatchFolder m_queue;
  bool m_queueOpen = false;
  // The batch of ".Queue" that the last message went into ("" until one did).
  std::string m_queueBatch;
  // Set when ".Queue" could not take a message: nothing more is handed out until the
  // next Initialize (the dispatching thread's only).
  bool m_queueRefused = false;
  // Set (on a sender's thread) when the account's server could not be had: nothing more
  // is handed out until the next Initialize.
  std::atomic<bool> m_serverUnavailable{false};
  mutable std::mutex m_lock;
  std::condition_variable m_activeChanged;
  int m_activeCount = 0;
  // Under m_lock: the envelope of each file handed to a sender and not yet reported.
  std::map<std::string, Envelope> m_envelopes;
  // Under m_lock: messages held per connection (see the top of this file), and whether
  // the last Dispatch found nothing more to hand out (no job has been handed out since).
  std::map<uint64_t, HeldMessages> m_held;
  bool m_dispatchDone = false;
  std::atomic<bool> m_accountLineWritten{false};
  IDispatcher_SendMessageEvents* m_events = nullptr;
  Platform::Event* m_senderIdleEvent = nullptr;
  Step m_lastStep = Step::Nothing;
};

}  // namespace SendDaemon
