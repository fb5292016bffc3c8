// The send step; see SendPass.h.
#include "Quillora/engine/send/SendPass.h"

#include <chrono>
#include <thread>

#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/engine/send/SendAccountConfig.h"
#include "Quillora/engine/send/SendEvents.h"
#include "Quillora/engine/send/SendStrings.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/MailingLists.h"

namespace {

constexpr CSettingKey kExpireOutgoingMessages{"Service", "ExpireOutgoingMessages", "", 0};
constexpr CSettingKey kExpireOutgoingAfter{"Service", "ExpireOutgoingAfter", "", 7};
constexpr CSettingKey kExpireOutgoingUnit{"Service", "ExpireOutgoingUnit", "", 2};

// Between dispatch steps the daemon waits for a sender to become idle; this bounds the wait,
// so a stop request is seen within it.
constexpr auto kStopPollInterval = std::chrono::milliseconds(10);
constexpr auto kBusyPause = std::chrono::milliseconds(10);

void LogDebug(const char* text) { WriteEventLog(LOG_DEBUG, std::string(text)); }

void WaitWhileBusy(SendDaemon::CSendDaemon& daemon) {
  while (daemon.IsBusy()) {
    if (IsStopRequested()) daemon.AbortAll();
    std::this_thread::sleep_for(kBusyPause);
  }
}

// Hands the events handler to the daemon for one call and takes it back on every way
// out; an exception first aborts and waits for the senders still at work.
class HandlerLoan {
 public:
  explicit HandlerLoan(SendDaemon::CSendDaemon& daemon) : m_daemon(daemon) {}
  ~HandlerLoan() {
    if (std::uncaught_exceptions() > 0) {
      m_daemon.AbortAll();
      while (m_daemon.IsBusy()) std::this_thread::sleep_for(kBusyPause);
    }
    m_daemon.SetMessageEventsHandler(nullptr);
  }
  HandlerLoan(const HandlerLoan&) = delete;
  HandlerLoan& operator=(const HandlerLoan&) = delete;

 private:
  SendDaemon::CSendDaemon& m_daemon;
};

int SentCount(const SendDaemon::CSendDaemon& daemon) {
  int count = 0;
  return daemon.GetSentMessageCount(count) ? count : 0;
}

// Registers, configures and expires one account and puts its failed messages back;
// false when the account is to be passed over, after an error line that says why (the
// daemon writes its own when the registration fails).
bool PrepareAccount(const CAccountInfo& account, SendDaemon::CSendDaemon& daemon,
                    CSendDaemonMessageHandler& handler, int64_t cutOff, SendDaemon::CBatchFolder& rootFolder,
                    int& sentBefore) {
  LogDebug("About to register the account\n");
  std::string root = account.AccountFolder;
  if (!daemon.RegisterAccount(root)) return false;
  const auto fail = [&account] {
    const std::string reason = HasLastErrorText() ? GetLastErrorText() : "Unknown error";
    WriteEventLog(LOG_ERROR, "The messages of autoresponder \"" + account.ListNames +
                                 "\" wait for the next pass: its sending account could not be prepared: " + reason +
                                 "\n");
    return false;
  };
  ClearLastErrorText();
  if (!ConfigureSendDaemonAccount(root, account, daemon, &handler)) {
    LogDebug("Failed to initialize the sending daemon\n");
    return fail();
  }
  sentBefore = SentCount(daemon);
  LogDebug("Initialized the sending daemon!\n");
  SendDaemon::CAccount registered;
  if (!daemon.FindAccount(root, registered)) return fail();
  LogDebug("About to expire messages\n");
  (void)registered.ExpireMessages(cutOff);
  LogDebug("OK.\n");
  SendDaemon::CBatchFolder errors;
  if (!registered.OpenErrorsFolder(errors) || !registered.OpenRootFolder(rootFolder)) return fail();
  // Failed messages that did not expire are sent again.
  (void)errors.MoveAllToAndClear(rootFolder);
  return true;
}

void DispatchUntilIdle(SendDaemon::CSendDaemon& daemon) {
  if (!IsStopRequested()) {
    while (daemon.Dispatch() && !IsStopRequested()) daemon.WaitForSenderIdle(kStopPollInterval);
  }
  WaitWhileBusy(daemon);
}

}  // namespace

bool MinutesToTimeSpan(int64_t& span, int64_t minutes) {
  if (minutes < 0) return false;
  span = minutes * 60;
  return true;
}

int64_t GetExpiryCutOff(std::time_t now) {
  if (ReadIntSettingByKey(kExpireOutgoingMessages) == 0) {
    std::tm first{};
    first.tm_year = 71;
    first.tm_mday = 1;
    first.tm_isdst = -1;
    return std::mktime(&first);
  }
  const int64_t after = ReadIntSettingByKey(kExpireOutgoingAfter);
  const int unit = ReadIntSettingByKey(kExpireOutgoingUnit);
  const int64_t minutes = unit == 1 ? after * 60 : unit == 2 ? after * 1440 : after;
  int64_t span = 0;
  (void)MinutesToTimeSpan(span, minutes);
  return static_cast<int64_t>(now) - span;
}

int SendAll(const std::vector<CAccountInfo>& accounts) { return SendAll(accounts, SendDaemon::GetSendDaemon()); }

int SendAll(const std::vector<CAccountInfo>& accounts, SendDaemon::CSendDaemon& daemon) {
  CSendDaemonMessageHandler handler(GetMailingLists());
  HandlerLoan loan(daemon);
  DialUpIfNeeded();
  const int64_t cutOff = GetExpiryCutOff(std::time(nullptr));

  for (const CAccountInfo& account : accounts) {
    if (account.IsActive == 0) continue;
    // An empty root would make the daemon invent a new account folder every pass.
    if (account.AccountFolder.empty()) {
      WriteEventLog(LOG_WARNING, "Autoresponder \"" + account.ListNames +
                                     "\" has no sending account; its messages are not sent.\n");
      continue;
    }
    SendDaemon::CBatchFolder rootFolder;
    int sentBefore = 0;
    if (!PrepareAccount(account, daemon, handler, cutOff, rootFolder, sentBefore)) {
      NotePassStepFailed();
      continue;
    }
    int waiting = 0;
    if (!rootFolder.GetMessageCount(waiting) || waiting == 0) continue;
    const int unsentBefore = daemon.GetUnsentMessageCount();

    if (account.DirectDelivery != 0)
      WriteEventLog(LOG_INFO, "Sending messages for autoresponder \"" + account.ListNames +
                                  "\" using the built-in SMTP server.\n");
    else
      WriteEventLogFromResource(LOG_INFO, IDS_SENDING_THROUGH_SMTP_SERVER, account.ListNames.c_str(),
                                account.HostAddress.c_str());
    DispatchUntilIdle(daemon);
    // A message that did not go (its error lines are in the log) waits for the next pass,
    // which this one's failure brings on sooner.
    if (daemon.GetUnsentMessageCount() != unsentBefore) NotePassStepFailed();
    const int sent = SentCount(daemon) - sentBefore;
    if (!IsStopRequested()) {
      LogDebug("Success.\n");
      WriteEventLog(LOG_INFO, "Sent %i message(s).\n", sent);
      PostServerStatus(ServerStatus::MessagesSent, sent);
    }
  }
  return IsStopRequested() ? 0 : 1;
}
