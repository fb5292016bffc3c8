// The send daemon: accounts, their objects, dispatching and the sending limits.
#include "Quillora/Shared/SendDaemon/SendDaemon.h"

#include "Platform/ThreadLauncher.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"

namespace SendDaemon {
namespace {

constexpr const char* kUnit = "SendDaemon";
// Each of these numbers is used at one place below and goes with kUnit into the error raised
// there, which tells the failures apart. They don't follow the position of the code, so moving
// code needs no change here.
constexpr int kSetValueEmptyLine = 249;
constexpr int kSetValueUnknownLine = 255;
constexpr int kDispatcherArgumentsLine = 482;
constexpr int kAccountUnknownLine = 529;
constexpr int kNoDispatcherLine = 607;
constexpr int kCheckFailedLine = 955;
constexpr int kSaveCheckerLine = 992;

void LogDebug(const std::string& text) { WriteLog(LOGKIND_DEBUG, text); }

// The text is the last one set, whatever set it. Callers therefore run ClearLastErrorText before
// the steps they report on, or an older failure would be logged as the reason.
std::string LastErrorOrUnknown() { return HasLastErrorText() ? GetLastErrorText() : "Unknown error"; }

}  // namespace

CSendDaemon::CSendDaemon() {
  // Sender threads are started by the launcher; made here, on the thread that makes the
  // daemon (the program's main thread), it keeps that thread's normal priority.
  Platform::PrepareThreadLauncher();
}

CSendDaemon::~CSendDaemon() { Clear(); }

// Without the folder nothing is loaded. After that each step runs whatever the one before
// returned, so a failed account list or server configuration makes the result false but doesn't
// keep the accounts that are known from getting their objects. The accounts must be loaded before
// CreateAllAccountObjects, which walks that list.
bool CSendDaemon::Initialize(const std::string& rootFolder) {
  m_rootFolder = rootFolder;
  if (!m_checker.SetFolder(rootFolder) || !MakePrivateFolder(rootFolder)) return false;
  m_checker.Load();
  const bool loaded = m_accounts.Load(rootFolder);
  const bool server = LoadServerConfiguration(rootFolder);
  const bool created = CreateAllAccountObjects();
  return loaded && server && created;
}

bool CSendDaemon::LoadServerConfiguration(const std::string& rootFolder) {
  // The configuration is made once and stays until Clear, so a second Initialize without Clear in
  // between returns false.
  if (m_serverConfiguration) {
    SetLastErrorText(std::string("Sending daemon already initialized."));
    return false;
  }
  m_serverConfiguration = std::make_unique<CConfiguration>(JoinPath(rootFolder, "server.cfg"));
  return true;
}

// Builds a configuration and a dispatcher for every account from nothing. An account whose objects
// can't be made is logged and skipped, and the result stays true; only an account that can't be
// read from the list ends the loop with false.
bool CSendDaemon::CreateAllAccountObjects() {
  m_dispatchers.clear();
  m_configurations.clear();
  for (int index = 0; index < m_accounts.GetCount(); ++index) {
    CAccount account;
    if (!m_accounts.GetAccount(index, account)) return false;
    std::string root;
    account.GetRootFolder(root);
    // The declaration order matters: locals are destroyed in reverse, so when Initialize of the
    // dispatcher fails, the dispatcher goes before the configuration it points to.
    std::unique_ptr<CConfiguration> configuration;
    std::unique_ptr<CDispatcher> dispatcher;
    ClearLastErrorText();
    if (CreateAccountConfig(root, configuration) && CreateDispatcher(root, configuration.get(), dispatcher)) {
      // Entries are made only for a complete pair, so an account that failed here has no entry at
      // all, whereas CreateAccountObjects leaves empty ones.
      m_configurations[root] = std::move(configuration);
      m_dispatchers[root] = std::move(dispatcher);
    } else {
      WriteLog(LOGKIND_ERROR, "Error creating dispatcher for account \"" + root + "\": " + LastErrorOrUnknown());
    }
  }
  return true;
}

// The slot is filled only on success; on failure it keeps what the caller had in it.
bool CSendDaemon::CreateAccountConfig(const std::string& root, std::unique_ptr<CConfiguration>& slot) {
  LogDebug("CreateAccountConfig ()");
  CAccount account;
  if (!m_accounts.FindAccountByRootFolder(root, account)) {
    SetLastErrorToInvalidArguments(kUnit, kAccountUnknownLine);
    return false;
  }
  LogDebug("FindAccountByRootFolder () successful.");
  std::string path;
  if (!account.GetConfigFilePath(path)) return false;
  LogDebug("Config file path: " + path);
  slot = std::make_unique<CConfiguration>(path);
  LogDebug("Created new configuration.");
  return true;
}

// The dispatcher gets a plain pointer, so the caller keeps ownership of the configuration and must
// let it outlive the dispatcher. The slot is filled before Initialize runs: after false it may
// hold a dispatcher that isn't ready, which the caller has to drop.
bool CSendDaemon::CreateDispatcher(const std::string& root, CConfiguration* configuration,
                                   std::unique_ptr<CDispatcher>& slot) {
  LogDebug("CreateDispatcher (\"" + root + "\"");
  if (configuration == nullptr) {
    SetLastErrorToInvalidArguments(kUnit, kDispatcherArgumentsLine);
    return false;
  }
  slot = std::make_unique<CDispatcher>();
  slot->SetSenderIdleEvent(&m_senderIdle);
  LogDebug("Created new dispatcher");
  return slot->Initialize(root, configuration, this);
}

// An empty root asks for a new account, and its folder is handed back through the same parameter;
// any other root is added as an existing account. The last error is cleared first, so that the
// text logged on failure belongs to this call.
bool CSendDaemon::RegisterAccount(std::string& root) {
  ClearLastErrorText();
  const bool registered = root.empty() ? RegisterNewAccount(root) : RegisterExistingAccount(root);
  if (!registered && HasLastErrorText()) WriteLog(LOGKIND_ERROR, GetLastErrorText());
  return registered;
}

bool CSendDaemon::RegisterNewAccount(std::string& root) {
  CAccount account;
  // The root is set before the account's objects are made, so the caller may find it filled in
  // even when the result is false.
  if (!m_accounts.CreateAccount(account) || !account.GetRootFolder(root)) return false;
  return CreateAccountObjects(root);
}

bool CSendDaemon::RegisterExistingAccount(const std::string& root) {
  return m_accounts.AddAccount(root) && CreateAccountObjects(root);
}

void CSendDaemon::DeleteAccountObjects(const std::string& root) {
  // The dispatcher goes first: it stops and joins its senders, which still read the
  // configuration.
  auto dispatcher = m_dispatchers.find(root);
  // Only the pointer is reset. The entry stays in the map as an empty slot, which is why the loops
  // over the dispatchers test for null.
  if (dispatcher != m_dispatchers.end()) dispatcher->second.reset();
  auto configuration = m_configurations.find(root);
  if (configuration != m_configurations.end()) configuration->second.reset();
}

bool CSendDaemon::CreateAccountObjects(const std::string& root) {
  if (!MakePrivateFolder(root)) return false;
  DeleteAccountObjects(root);
  // Both slots exist, though empty, before anything can fail. If the creation below then fails,
  // SetAccountConfigValue still finds the account and reports an internal error instead of an
  // unknown account, and Dispatch logs the lack of a dispatcher on each pass.
  m_dispatchers[root];
  m_configurations[root];
  std::unique_ptr<CConfiguration> configuration;
  std::unique_ptr<CDispatcher> dispatcher;
  ClearLastErrorText();
  if (!CreateAccountConfig(root, configuration) || !CreateDispatcher(root, configuration.get(), dispatcher)) {
    // The text is put together before the dispatcher is destroyed and set as the last error
    // afterwards, so nothing its shutdown does to the last error can replace the reason.
    const std::string text = "Error creating dispatcher for account \"" + root + "\": " + LastErrorOrUnknown();
    dispatcher.reset();
    SetLastErrorText(text);
    return false;
  }
  m_configurations[root] = std::move(configuration);
  m_dispatchers[root] = std::move(dispatcher);
  return true;
}

// Compares the root folders character by character, so another spelling of the same folder isn't
// found. The account parameter is changed only on a match.
bool CSendDaemon::FindAccount(const std::string& root, CAccount& account) const {
  for (int index = 0; index < m_accounts.GetCount(); ++index) {
    CAccount candidate;
    std::string candidateRoot;
    if (m_accounts.GetAccount(index, candidate) && candidate.GetRootFolder(candidateRoot) && candidateRoot == root) {
      account = candidate;
      return true;
    }
  }
  return false;
}

bool CSendDaemon::SetAccountConfigValue(const std::string& root, const std::string& key, const std::string& value) {
  const auto found = m_configurations.find(root);
  if (found == m_configurations.end()) {
    SetLastErrorToInvalidArguments(kUnit, kSetValueUnknownLine);
    return false;
  }
  if (!found->second) {
    SetLastErrorToInternalError(kUnit, kSetValueEmptyLine);
    return false;
  }
  return found->second->Set(key, value);
}

bool CSendDaemon::SetMessageEventsHandler(ISendDaemon_SendMessageEvents* handler) {
  // Sender notifications read the pointer under the same lock. Once this returns, no call to the
  // previous handler is still running, so the caller may then destroy it.
  std::lock_guard<std::mutex> guard(m_lock);
  m_eventsHandler = handler;
  return true;
}

bool CSendDaemon::GetSentMessageCount(int& count) const {
  std::lock_guard<std::mutex> guard(m_lock);
  count = m_sentCount;
  return true;
}

int CSendDaemon::GetUnsentMessageCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_unsentCount;
}

bool CSendDaemon::Dispatch() {
  bool any = false;
  for (auto& [root, dispatcher] : m_dispatchers) {
    if (!dispatcher) {
      WriteLog(LOGKIND_ERROR, InternalErrorText(kUnit, kNoDispatcherLine));
      continue;
    }
    // Every dispatcher gets its turn in each pass, even after one has found work, so one account
    // can't hold up the others.
    if (dispatcher->Dispatch()) any = true;
  }
  SetLastErrorText(std::string("Nothing to dispatch"));
  return any;
}

// Waits only when waiting can help, judged by what the last Dispatch left in each dispatcher. With
// one Busy and one Progress the answer is true at once, in either order, since there is more to
// do; with Busy alone it waits for the event up to the timeout; with neither it returns false
// without waiting.
bool CSendDaemon::WaitForSenderIdle(std::chrono::milliseconds timeout) {
  bool busy = false;
  for (auto& [root, dispatcher] : m_dispatchers) {
    if (!dispatcher) continue;
    if (dispatcher->GetLastStep() == CDispatcher::Step::Progress) return true;
    if (dispatcher->GetLastStep() == CDispatcher::Step::Busy) busy = true;
  }
  return busy && m_senderIdle.Wait(timeout);
}

bool CSendDaemon::IsBusy() {
  for (auto& [root, dispatcher] : m_dispatchers) {
    // Pumped before each dispatcher is asked, so a caller that polls this in a loop keeps its
    // messages moving.
    PumpWaitMessages();
    if (dispatcher && dispatcher->IsBusy()) return true;
  }
  return false;
}

void CSendDaemon::AbortAll() {
  // The dispatchers and their configurations stay in place, unlike after Clear.
  for (auto& [root, dispatcher] : m_dispatchers)
    if (dispatcher) dispatcher->CancelSenders();
}

void CSendDaemon::Clear() {
  // The same order as in DeleteAccountObjects, for all accounts at once: senders are stopped and
  // joined before the configurations they read are freed.
  m_dispatchers.clear();
  m_configurations.clear();
  m_serverConfiguration.reset();
}

void CSendDaemon::GetDispatchChecker(CDispatchChecker& checker) const { checker = m_checker; }

bool CSendDaemon::SetDispatchChecker(const CDispatchChecker& checker) {
  try {
    // Only the limits are taken: a checker made elsewhere knows no folder, and its empty
    // one would put the file wherever the program happens to run.
    CDispatchChecker limits;
    (void)limits.SetFolder(m_rootFolder);
    for (int i = 0; i < checker.GetCount(); ++i) limits.Add(checker.GetAt(i));
    m_checker = limits;
    m_checker.Save();
    return true;
  } catch (const CException& e) {
    SetLastErrorFromException(e);
  } catch (...) {
    SetLastErrorToInternalError(kUnit, kSaveCheckerLine);
  }
  return false;
}

// True lets the message go now. False covers two cases: the limit is reached, which is only logged
// as a warning, or the check threw, which sets the last error.
bool CSendDaemon::CanDispatchMessage(CConfiguration* configuration, const std::string& messageFile) {
  try {
    std::string host;
    if (configuration != nullptr) configuration->Get("HostName", host);
    // Limits are kept by host name, so without a configuration or a "HostName" there is nothing to
    // check and the message may go.
    if (host.empty()) return true;
    if (m_checker.CheckAndRecord(host, CurrentTime())) return true;
    CMimeHeader header;
    // The header is loaded only to name the message in the log; whether that works doesn't change
    // the answer.
    if (header.LoadFromFile(messageFile))
      WriteLog(LOGKIND_WARNING, "Message \"" + header.GetHeader("Subject") + "\" to " + header.GetHeader("To") +
                                    " will be sent later. Server limit reached.");
    else
      WriteLog(LOGKIND_WARNING, "Message \"" + messageFile +
                                    "\" be sent later. Server limit reached. (Note: problem loading the message.)");
  } catch (const CException& e) {
    SetLastErrorFromException(e);
  } catch (...) {
    SetLastErrorToInternalError(kUnit, kCheckFailedLine);
  }
  return false;
}

void CSendDaemon::OnMessageSent(const std::string& messageFile, const std::string& senderAddress,
                                const std::string& recipients) {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_sentCount;
  // The handler runs with m_lock held, and std::mutex isn't recursive: it must not call the count
  // getters or SetMessageEventsHandler from here, and a slow handler holds up the other
  // notifications.
  if (m_eventsHandler != nullptr) m_eventsHandler->OnMessageSent(messageFile, senderAddress, recipients);
}

void CSendDaemon::OnMessageFailed() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_unsentCount;
}

CSendDaemon& GetSendDaemon() {
  // Made on the first call, which should come from the main thread because of the launcher set up
  // in the constructor. It is destroyed at program exit, where Clear still joins senders that are
  // running.
  static CSendDaemon daemon;
  return daemon;
}

}  // namespace SendDaemon
