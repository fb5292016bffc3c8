// One account's dispatch steps and the filing of their outcomes.
#include "Quillora/Shared/SendDaemon/Dispatcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/SendDaemon/RecipientsLeft.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"

namespace SendDaemon {
namespace {

constexpr const char* kUnit = "Dispatcher";
constexpr int kSendMethodLine = 168;
constexpr int kSendersFailedLine = 238;
constexpr int kNoSendersLine = 245;
constexpr int kNoConfigurationLine = 394;
constexpr int kNoChangeLine = 506;
constexpr int kUnregisterNoConfigurationLine = 678;
constexpr int64_t kBlockedHoldSeconds = 3600;

void LogDebug(const std::string& text) { WriteLog(LOGKIND_DEBUG, text); }

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string MoveErrorLine(const std::string& file, const std::string& folder) {
  return "Error while moving message \"" + file + "\" to \"" + folder + "\" folder: " + GetLastErrorText();
}

}  // namespace

bool GetMessageInfo(const std::string& messageFile, std::string& senderAddress, std::string& recipients) {
  CMimeHeader header;
  if (!header.LoadFromFile(messageFile)) return false;
  std::string sender = header.GetHeader("X-Vek-Sender-Override");
  if (sender.empty()) sender = header.GetHeader("From");
  // The recipients a partly delivered message has still to reach are its whole envelope.
  std::string list = header.GetHeader(kRecipientsLeftHeader);
  if (list.empty()) {
    list = header.GetHeader("X-Vek-Recipient-Override");
    if (list.empty()) list = header.GetHeader("To");
    for (const char* copies : {"CC", "BCC"}) {
      const std::string more = header.GetHeader(copies);
      if (more.empty()) continue;
      if (!list.empty()) list += ",";
      list += more;
    }
  }
  senderAddress = Trimmed(GetFirstAddress(sender)).empty() ? std::string() : GetEmailAddress(GetFirstAddress(sender));
  recipients.clear();
  for (int next = 0; next >= 0 && static_cast<size_t>(next) < list.size();) {
    std::string item;
    next = NextAddressListItem(list, next, &item);
    if (Trimmed(item).empty()) continue;
    if (!recipients.empty()) recipients += ",";
    recipients += GetEmailAddress(item);
  }
  if (senderAddress.empty()) {
    SetLastErrorText(std::string("The message has no sender address."));
    return false;
  }
  if (recipients.empty()) {
    SetLastErrorText(std::string("The message has no recipient."));
    return false;
  }
  return true;
}

CDispatcher::~CDispatcher() {
  CancelSenders();
  WaitForSenders(5);
  ClearSenders();
}

bool CDispatcher::Initialize(const std::string& rootFolder, CConfiguration* configuration,
                             IDispatcher_SendMessageEvents* events) {
  CancelSenders();
  WaitForSenders(-1);
  ClearSenders();
  LogDebug("CDispatcher::Initialize (\"" + rootFolder + "\")");
  m_accountName = rootFolder;
  if (m_configuration != nullptr && m_configuration != configuration) m_configuration->Detach(this);
  m_configuration = configuration;
  if (m_configuration != nullptr && !m_configuration->HasObserver(this)) m_configuration->Attach(this);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_activeCount = 0;
    m_envelopes.clear();
    m_held.clear();
    m_dispatchDone = false;
  }
  m_accountLineWritten.store(false);
  if (!m_account.SetRootFolder(rootFolder)) return false;
  LogDebug("Initialized account");
  m_queueOpen = false;
  m_queueBatch.clear();
  m_queueRefused = false;
  m_serverUnavailable.store(false);
  if (!ReleaseBlockedMessages() || !UndoQueueFolder()) return false;
  LogDebug("Queue folder undone");
  m_iterator.Initialize(rootFolder);
  LogDebug("Message iterator initialized");
  m_events = events;
  return InitializeSenders();
}

bool CDispatcher::Dispatch() {
  m_lastStep = Step::Busy;
  // One look at the file for the whole step, which reads the settings several times.
  if (m_configuration != nullptr) m_stepSettings = m_configuration->Snapshot();
  // Each sender has at most one job running and a full line.
  const int mostPerSender = 1 + static_cast<int>(CMessageSender::kFlowingLine);
  if (GetActiveCount() >= mostPerSender * MaxConnectionsIn(StepSettings())) return true;
  m_lastStep = Step::Nothing;
  if (UnregisteringIn(StepSettings())) {
    SetLastErrorText("The account \"" + m_accountName + "\" is being unregistered.");
    return false;
  }
  if (!m_queueRefused && !m_serverUnavailable.load() && DispatchNextWithRestart()) return true;
  DisconnectSenders();
  std::map<uint64_t, HeldMessages> held;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_dispatchDone = true;
    if (m_activeCount == 0) held.swap(m_held);
  }
  SettleHeldMessages(held);
  return false;
}

bool CDispatcher::DispatchNextWithRestart() {
  // A step that found every sender busy stays on its message for the next step.
  Outcome outcome = DispatchNext();
  if (outcome == Outcome::Busy) return true;
  if (m_queueRefused) return false;
  if (m_iterator.MoveNext()) return outcome == Outcome::Progress;
  // From the beginning again, so that files added meanwhile and files passed over are seen.
  m_iterator.MoveFirst();
  if (outcome == Outcome::Progress) return true;
  outcome = DispatchNext();
  if (outcome == Outcome::Busy) return true;
  m_iterator.MoveNext();
  return outcome == Outcome::Progress;
}

CDispatcher::Outcome CDispatcher::DispatchNext() {
  std::string messageFile;
  if (!m_iterator.GetCurrentMessage(messageFile)) return Outcome::Nothing;

  // Taken before the search: a sender that finishes its jobs during the search (busy when
  // asked whether it is idle, idle when asked for room in line) is not found, and only
  // jobs that were out before tell that this is a passing moment, not a lack of senders.
  const bool jobsOut = GetActiveCount() > 0 || AnySenderBusy();
  const std::string method = SendMethodIn(StepSettings());
  CMessageSender* sender = FindIdleSender(method);
  if (sender == nullptr) sender = CreateSenderInFreeSlot(method);
  if (sender == nullptr) sender = FindSenderWithRoomInLine(method);
  if (sender == nullptr) {
    if (jobsOut) {
      m_lastStep = Step::Busy;
      return Outcome::Busy;
    }
    SetLastErrorText(std::string("No available senders."));
    return Outcome::Failed;
  }
  m_lastStep = Step::Progress;

  std::string senderAddress, recipients;
  if (!GetMessageInfo(messageFile, senderAddress, recipients)) {
    WriteLog(LOGKIND_ERROR, "Message \"" + messageFile + "\" cannot be sent: " + GetLastErrorText());
    MoveToFolder(messageFile, ".Errors", true);
    return Outcome::Progress;
  }
  // The limits read the server from the step's settings; the sender gets the live ones.
  CConfiguration* const stepSettings = m_configuration != nullptr ? &m_stepSettings : nullptr;
  if (m_events != nullptr && !m_events->CanDispatchMessage(stepSettings, messageFile)) {
    MoveToFolder(messageFile, ".Blocked", false);
    return Outcome::Progress;
  }
  LogDebug("Dispatching message " + messageFile);
  return DispatchMessage(messageFile, sender, senderAddress, recipients);
}

CDispatcher::Outcome CDispatcher::DispatchMessage(const std::string& messageFile, CMessageSender* sender,
                                                  const std::string& senderAddress, const std::string& recipients) {
  // The queue folder stays open from message to message (opening lists its batches); a
  // failed move opens it afresh once, in case its batches changed under it. After the
  // first message the others go straight into the same batch: the queue holds only the
  // jobs out (two per sender at most), far below a batch's room, so its room is not
  // looked up for every message.
  std::string queued;
  bool added = m_queueOpen && !m_queueBatch.empty() && MoveMessageToFolder(messageFile, m_queueBatch, queued);
  if (!added && m_queueOpen) added = m_queue.AddMessageGetPath(messageFile, true, true, queued);
  if (!added && ::access(ToSystemPath(messageFile).c_str(), F_OK) == 0) {
    m_queueOpen = m_account.OpenQueueFolder(m_queue);
    added = m_queueOpen && m_queue.AddMessageGetPath(messageFile, true, true, queued);
  }
  if (!added) {
    m_queueOpen = false;
    m_queueBatch.clear();
    if (::access(ToSystemPath(messageFile).c_str(), F_OK) == 0) {
      // ".Queue" cannot take the message (its disk full, say): every other message of the
      // account would fail the same way, so the account sends nothing more in this pass.
      // The message stays where it was, for the next pass.
      WriteLog(LOGKIND_ERROR, MoveErrorLine(messageFile, ".Queue") +
                                  " The message and the other messages of the account wait for the next pass.");
      m_queueRefused = true;
      if (m_events != nullptr) m_events->OnMessageFailed();
    }
    return Outcome::Failed;
  }
  m_queueBatch = GetFolderPath(queued);
  if (m_configuration == nullptr) {
    WriteLog(LOGKIND_ERROR, InternalErrorText(kUnit, kNoConfigurationLine));
    return Outcome::Failed;
  }
  LogDebug("CDispatcher::SendMessage");
  LogDebug("Got message info!");
  {
    // The record of the delivery names this envelope; the file is not read again for it.
    std::lock_guard<std::mutex> guard(m_lock);
    m_envelopes[queued] = Envelope{senderAddress, recipients, KeepSentIn(StepSettings())};
    m_dispatchDone = false;
  }
  ChangeActiveCount(+1);
  // A busy sender takes the job in line; one that has finished meanwhile takes it at once.
  const bool lined = sender->LineUpSend(m_configuration, senderAddress, recipients, queued, this);
  if (!lined && !sender->SendInSeparateThread(m_configuration, senderAddress, recipients, queued, this)) {
    // Left in .Queue: the next Initialize puts it back.
    TakeEnvelope(queued);
    ChangeActiveCount(-1);
    return Outcome::Failed;
  }
  return Outcome::Progress;
}

CMessageSender* CDispatcher::FindIdleSender(const std::string& method) {
  CMessageSender* chosen = nullptr;
  double chosenSince = 0;
  for (const auto& sender : m_senders) {
    if (!sender || sender->IsBusy() || sender->IsStopRequested() || sender->GetName() != method) continue;
    const double since = sender->GetLastDelivery()->GetSecondsSince();
    if (chosen == nullptr || since < chosenSince) {
      chosen = sender.get();
      chosenSince = since;
    }
  }
  return chosen;
}

CMessageSender* CDispatcher::FindSenderWithRoomInLine(const std::string& method) {
  // The shortest line: every connection gets its next message before any gets two.
  CMessageSender* chosen = nullptr;
  size_t chosenLength = 0;
  for (const auto& sender : m_senders) {
    if (!sender || !sender->HasRoomInLine() || sender->GetName() != method) continue;
    const size_t length = sender->GetLineLength();
    if (chosen == nullptr || length < chosenLength) {
      chosen = sender.get();
      chosenLength = length;
    }
  }
  return chosen;
}

CMessageSender* CDispatcher::CreateSenderInFreeSlot(const std::string& method) {
  for (auto& slot : m_senders) {
    if (slot) continue;
    slot.reset(GetSenderFactory().CreateSender(method));
    if (slot) slot->SetIdleEvent(m_senderIdleEvent);
    return slot.get();
  }
  SetLastErrorText(std::string("No available senders."));
  return nullptr;
}

bool CDispatcher::AnySenderBusy() {
  for (const auto& sender : m_senders)
    if (sender && sender->IsBusy()) return true;
  return false;
}

bool CDispatcher::IsBusy() const { return GetActiveCount() > 0; }

void CDispatcher::WaitForSenders(int seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    PumpWaitMessages();
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_activeCount <= 0) return;
    if (seconds != -1 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) return;
    m_activeChanged.wait_for(guard, std::chrono::milliseconds(50));
  }
}

void CDispatcher::CancelSenders() {
  for (const auto& sender : m_senders)
    if (sender && sender->IsBusy()) sender->Stop();
}

void CDispatcher::DisconnectSenders() {
  for (const auto& sender : m_senders)
    if (sender) sender->Disconnect();
}

void CDispatcher::ClearSenders() { m_senders.clear(); }

bool CDispatcher::InitializeSenders() {
  try {
    const int count = GetMaxConnections();
    WriteLog(LOGKIND_DEBUG, "InitializeSenders()  MaxSenders = " + std::to_string(count));
    if (count < 1) {
      SetLastErrorToInvalidArguments(kUnit, kNoSendersLine);
      return false;
    }
    m_senders.clear();
    m_senders.resize(static_cast<size_t>(count));
    LogDebug("Successfully initialized senders");
    return true;
  } catch (...) {
    SetLastErrorToInvalidArguments(kUnit, kSendersFailedLine);
    return false;
  }
}

int CDispatcher::GetMaxConnections() const { return MaxConnectionsIn(m_configuration); }

std::string CDispatcher::GetSendMethod() const { return SendMethodIn(m_configuration); }

bool CDispatcher::IsBeingUnregistered() const { return UnregisteringIn(m_configuration); }

bool CDispatcher::GetSaveSentMessages() const { return KeepSentIn(m_configuration); }

int CDispatcher::MaxConnectionsIn(const CConfiguration* settings) {
  std::string value;
  if (settings == nullptr || !settings->Get("MaxConnections", value)) return 1;
  const int count = std::atoi(value.c_str());
  return count < 1 ? 1 : count;
}

std::string CDispatcher::SendMethodIn(const CConfiguration* settings) {
  std::string value;
  if (settings == nullptr || !settings->Get("SendMethod", value)) {
    SetLastErrorToInternalError(kUnit, kSendMethodLine);
    return {};
  }
  return value;
}

bool CDispatcher::UnregisteringIn(const CConfiguration* settings) {
  std::string value;
  if (settings == nullptr) {
    SetLastErrorToInternalError(kUnit, kUnregisterNoConfigurationLine);
    return false;
  }
  settings->Get("BeingUnregistered", value);
  if (!value.empty()) return true;
  ClearLastErrorText();
  return false;
}

bool CDispatcher::KeepSentIn(const CConfiguration* settings) {
  std::string value;
  return settings != nullptr && settings->Get("SaveSentMessages", value) && std::atoi(value.c_str()) > 0;
}

bool CDispatcher::Update(CSubjectChange* change) {
  if (change == nullptr) {
    SetLastErrorToInvalidArguments(kUnit, kNoChangeLine);
    return false;
  }
  // Every value is read where it is used; only the sender slots were sized at Initialize,
  // so a raised MaxConnections (the keys are written after registration) adds slots.
  auto* configuration = dynamic_cast<CConfigurationChange*>(change);
  if (configuration != nullptr && configuration->key == "MaxConnections") {
    const size_t wanted = static_cast<size_t>(GetMaxConnections());
    if (wanted > m_senders.size()) m_senders.resize(wanted);
  }
  return true;
}

void CDispatcher::FileSent(const std::string& messageFile, const std::optional<Envelope>& envelope) {
  // Until the file has left the queue, a restart sends the message again: it leaves first,
  // and the record of the delivery (log lines, the activity entry) reads it where it went.
  // Not kept, it is first renamed out of the "*.eml" names, read there and then deleted
  // (soon after, by the remover); a killed process leaves it in ".Queue", whose leftovers
  // the next start removes.
  // Taken in the step that handed the message out (on a sender's thread, the settings
  // would be read again for every message).
  bool keep = envelope ? envelope->keepSent : GetSaveSentMessages();
  std::string delivered;
  if (keep) {
    CBatchFolder sent;
    if (!m_account.OpenFolder(".Sent", sent) || !sent.AddMessageGetPath(messageFile, true, true, delivered)) {
      // Left in the queue it would go again at the next start of the account: the copy
      // the settings ask for is given up instead, and the file leaves the queue as an
      // unkept one does.
      WriteLog(LOGKIND_WARNING, MoveErrorLine(messageFile, ".Sent") + " The message was sent; it is not kept.");
      delivered.clear();
      keep = false;
    }
  }
  if (!keep) {
    if (::rename(ToSystemPath(messageFile).c_str(), ToSystemPath(messageFile + ".sent").c_str()) == 0) {
      delivered = messageFile + ".sent";
    } else {
      SetLastErrorFromCode(Platform::PlatformErrorFromErrno(errno));
      WriteLog(LOGKIND_WARNING,
               "Message in file \"" + messageFile +
                   "\" has been just sent and it may get sent again to the same recipient. Please contact us at " +
                   std::string(SupportAddress()) +
                   " and cite the error description. We suggest that you exit the application that caused the "
                   "error. Error occurred while trying to move the message to the \"Sent\" folder: " +
                   GetLastErrorText());
    }
  }
  LogDebug("Successfully sent message!");
  const std::string readable = delivered.empty() ? messageFile : delivered;
  if (m_events != nullptr) {
    std::string senderAddress, recipients;
    if (envelope) {
      senderAddress = envelope->senderAddress;
      recipients = envelope->recipients;
    } else {
      GetMessageInfo(readable, senderAddress, recipients);
    }
    m_events->OnMessageSent(readable, senderAddress, recipients);
  }
  // Deleted on the remover's thread: this sender goes on to its next message at once.
  if (!keep && !delivered.empty()) m_remover.Remove(delivered);
}

std::optional<CDispatcher::Envelope> CDispatcher::TakeEnvelope(const std::string& messageFile) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto found = m_envelopes.find(messageFile);
  if (found == m_envelopes.end()) return std::nullopt;
  auto envelope = std::move(found->second);
  m_envelopes.erase(found);
  return envelope;
}

void CDispatcher::OnSendSucceeded(const std::string& messageFile) {
  FileSent(messageFile, TakeEnvelope(messageFile));
  EndJob();
}

void CDispatcher::OnSendFailed(const std::string& messageFile) {
  FileFailed(messageFile);
  EndJob();
}

void CDispatcher::OnSendRefused(const std::string& messageFile) {
  FileRefused(messageFile, GetLastErrorText());
  EndJob();
}

void CDispatcher::OnSendOutcome(const std::string& messageFile, const SendOutcome& outcome) {
  const std::string reason = GetLastErrorText();
  if (!outcome.accountRefusal.empty())
    WriteAccountLine(AccountServerName(outcome.refusingHost, outcome.refusingPort) +
                     " refused the sending account rather than its messages (" + outcome.accountRefusal +
                     "): they stay queued and are tried again at the next pass.");
  else if (!outcome.serverUnavailable.empty())
    WriteAccountLine(AccountServerName() + " cannot be reached (" + outcome.serverUnavailable +
                     "): its messages stay queued and are tried again at the next pass.");
  // Every other message would make its own attempt and meet the same: nothing more is
  // handed out in this pass (the jobs already out end as they do).
  if (!outcome.serverUnavailable.empty()) m_serverUnavailable.store(true);
  switch (outcome.verdict) {
    case SendOutcome::Verdict::Sent:
      if (outcome.recipientsLeft.empty())
        FileSent(messageFile, TakeEnvelope(messageFile));
      else
        FilePartlySent(messageFile, outcome.recipientsLeft);
      ParkHeldMessages(outcome.session);
      break;
    case SendOutcome::Verdict::Refused: FileRefused(messageFile, reason); break;
    case SendOutcome::Verdict::RecipientsRefused: HoldForSession(messageFile, outcome.session, reason); break;
    case SendOutcome::Verdict::Failed: FileFailed(messageFile); break;
  }
  EndJob();
}

void CDispatcher::FilePartlySent(const std::string& messageFile, const std::vector<std::string>& recipientsLeft) {
  const auto envelope = TakeEnvelope(messageFile);
  // The server has the message for the others now, so first of all the queued file is
  // rewritten to name the recipients left alone (one rename puts the new text in place).
  // A kill before that rename sends the message to everyone again at the next start,
  // just as a kill before the rename to ".sent" does for a message sent whole: the window
  // is the same few steps after the server's answer. From the rename on, the file names
  // only the recipients left, wherever a kill leaves it (in ".Queue", which the next start
  // returns to the account folder, or in ".Errors"): a recipient that took the message
  // never gets it again.
  if (!KeepOnlyRecipients(messageFile, recipientsLeft)) {
    std::string names;
    for (const std::string& address : recipientsLeft) names += (names.empty() ? "" : ", ") + address;
    // Kept whole it would reach the others twice: it counts as sent, and those left go
    // without it.
    WriteLog(LOGKIND_ERROR, "Message \"" + messageFile + "\" cannot be kept for the recipients the server refused for now (" +
                                names + "), who do not get it: " + GetLastErrorText());
    FileSent(messageFile, envelope);
    return;
  }
  LogDebug("Sent the message to some of its recipients; it waits in .Errors for the others.");
  if (m_events != nullptr && envelope) {
    std::string delivered;
    for (const std::string& address : GetEmailAddresses(envelope->recipients))
      if (std::find(recipientsLeft.begin(), recipientsLeft.end(), address) == recipientsLeft.end())
        delivered += (delivered.empty() ? "" : ",") + address;
    m_events->OnMessageSent(messageFile, envelope->senderAddress, delivered);
  }
  MoveToFolder(messageFile, ".Errors", true);
}

void CDispatcher::FileFailed(const std::string& messageFile) {
  LogDebug("Failed to send the message!");
  TakeEnvelope(messageFile);
  MoveToFolder(messageFile, ".Errors", true);
  if (m_events != nullptr) m_events->OnMessageFailed();
}

void CDispatcher::FileRefused(const std::string& messageFile, const std::string& reason) {
  LogDebug("The server refused the message for good.");
  TakeEnvelope(messageFile);
  MoveToRefused(messageFile, reason);
  if (m_events != nullptr) m_events->OnMessageFailed();
}

void CDispatcher::MoveToRefused(const std::string& messageFile, const std::string& reason) {
  const std::string refused = JoinPath(".Errors", kRefusedFolderName);
  WriteLog(LOGKIND_ERROR, "The server refused the message \"" + messageFile + "\" for good (" + reason +
                              "): it is not sent again and waits in \"" + refused + "\".");
  MoveToFolder(messageFile, refused, true);
}

void CDispatcher::HoldForSession(const std::string& messageFile, uint64_t session, const std::string& reason) {
  LogDebug("Every recipient refused over a connection that has taken nothing yet.");
  TakeEnvelope(messageFile);
  // In ".Errors", to be tried again, unless the connection shows that it takes mail.
  const std::string failed = MoveToFolder(messageFile, ".Errors", true);
  if (m_events != nullptr) m_events->OnMessageFailed();
  if (failed.empty() || session == 0) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_held[session].emplace_back(failed, reason);
}

void CDispatcher::ParkHeldMessages(uint64_t session) {
  HeldMessages held;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_held.find(session);
    if (found == m_held.end()) return;
    held.swap(found->second);
    m_held.erase(found);
  }
  // ".Errors" goes back to be sent only at the start of a pass: the files are still there.
  for (const auto& [path, reason] : held) MoveToRefused(path, reason);
}

std::string CDispatcher::AccountServerName(const std::string& otherHost, unsigned otherPort) const {
  // Read from the file, not the step's snapshot: this runs on a sender's thread.
  std::string host = otherHost, port = otherHost.empty() ? "" : std::to_string(otherPort), autoresponders;
  if (m_configuration != nullptr) {
    if (otherHost.empty()) {
      m_configuration->Get("HostName", host);
      m_configuration->Get("Port", port);
    }
    m_configuration->Get("Autoresponders", autoresponders);
  }
  std::string text = "The SMTP server \"" + host + "\"";
  if (!port.empty()) text += " at port " + port;
  if (!autoresponders.empty()) return text + " of autoresponder \"" + autoresponders + "\"";
  return text + " of the sending account \"" + m_accountName + "\"";
}

void CDispatcher::WriteAccountLine(const std::string& text) {
  if (!m_accountLineWritten.exchange(true)) WriteLog(LOGKIND_ERROR, text);
}

void CDispatcher::SettleHeldMessages(const std::map<uint64_t, HeldMessages>& held) {
  const auto refusedAll = std::find_if(held.begin(), held.end(), [](const auto& entry) { return !entry.second.empty(); });
  if (refusedAll == held.end()) return;
  WriteAccountLine(AccountServerName() + " refused every recipient of every message sent over one connection (" +
                   refusedAll->second.front().second + "): they stay queued and are tried again at the next pass.");
}

void CDispatcher::EndJob() {
  std::map<uint64_t, HeldMessages> held;
  {
    // The last job out after the dispatching ended: no message can go over these
    // connections in this pass any more.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_dispatchDone && m_activeCount == 1) held.swap(m_held);
  }
  SettleHeldMessages(held);
  ChangeActiveCount(-1);
}

void CDispatcher::OnSendNotStarted(const std::string& messageFile) {
  LogDebug("A message in line was not sent: it goes back to the account folder.");
  TakeEnvelope(messageFile);
  CBatchFolder root;
  if (!m_account.OpenRootFolder(root) || !root.AddMessage(messageFile, true, true))
    WriteLog(LOGKIND_ERROR, MoveErrorLine(messageFile, m_accountName));
  EndJob();
}

std::string CDispatcher::MoveToFolder(const std::string& messageFile, const std::string& folderName, bool keepTime) {
  CBatchFolder folder;
  std::string moved;
  if (!m_account.OpenFolder(folderName, folder) || !folder.AddMessageGetPath(messageFile, true, keepTime, moved)) {
    WriteLog(LOGKIND_ERROR, MoveErrorLine(messageFile, folderName));
    moved.clear();
  }
  return moved;
}

bool CDispatcher::ReleaseBlockedMessages() {
  CBatchFolder blocked;
  CBatchFolder root;
  if (!m_account.OpenBlockedFolder(blocked) || !m_account.OpenRootFolder(root)) return false;
  const int64_t now = CurrentTime();
  std::vector<std::string> old;
  CMessageIterator iterator;
  iterator.InitializeFromBatchFolder(blocked);
  for (bool more = iterator.MoveFirst(); more; more = iterator.MoveNext()) {
    std::string path;
    int64_t blockedAt = 0;
    if (iterator.GetCurrentMessage(path) && GetFileCreationTime(path, blockedAt) &&
        blockedAt < now - kBlockedHoldSeconds)
      old.push_back(path);
  }
  for (const std::string& path : old) blocked.MoveMessageTo(path, root);
  return true;
}

bool CDispatcher::UndoQueueFolder() {
  LogDebug("UndoQueueFolder ()");
  CBatchFolder queue;
  CBatchFolder root;
  if (!m_account.OpenQueueFolder(queue) || !m_account.OpenRootFolder(root)) return false;
  return queue.MoveAllToAndClear(root);
}

int CDispatcher::GetActiveCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_activeCount;
}

void CDispatcher::ChangeActiveCount(int delta) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_activeCount += delta;
  }
  m_activeChanged.notify_all();
}

}  // namespace SendDaemon
