// CSendDaemon: the send daemon over one outgoing mail folder. It keeps one configuration
// and one dispatcher per sending account, the daemon's "server.cfg" and the sending
// limits, applies the limits for the dispatchers and counts every sent message.
//
// The processing thread drives it: it registers the accounts of a send pass (which
// rebuilds their dispatchers), writes their keys, and repeats Dispatch while it returns
// true, waiting between steps with WaitForSenderIdle, which returns at once while some
// account made progress and otherwise sleeps until a sender has become idle; then it
// waits while IsBusy. Failures of one account never stop the others.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>

#include "Platform/Event.h"
#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/Configuration.h"
#include "Quillora/Shared/SendDaemon/DispatchChecker.h"
#include "Quillora/Shared/SendDaemon/Dispatcher.h"

namespace SendDaemon {

// Told of every sent message, on the sender's thread, one call at a time.
class ISendDaemon_SendMessageEvents {
 public:
  virtual ~ISendDaemon_SendMessageEvents() = default;
  virtual void OnMessageSent(const std::string& messageFile, const std::string& senderAddress,
                             const std::string& recipients) = 0;
};

class CEmptySendDaemonMessageHandler : public ISendDaemon_SendMessageEvents {
 public:
  void OnMessageSent(const std::string&, const std::string&, const std::string&) override {}
};

class CSendDaemon : public IDispatcher_SendMessageEvents {
 public:
  CSendDaemon();
  ~CSendDaemon() override;
  CSendDaemon(const CSendDaemon&) = delete;
  CSendDaemon& operator=(const CSendDaemon&) = delete;

  bool Initialize(const std::string& rootFolder);
  bool LoadServerConfiguration(const std::string& rootFolder);
  bool CreateAllAccountObjects();
  // An empty root registers a new numbered account and returns its folder through root.
  bool RegisterAccount(std::string& root);
  bool CreateAccountObjects(const std::string& root);
  bool FindAccount(const std::string& root, CAccount& account) const;
  bool SetAccountConfigValue(const std::string& root, const std::string& key, const std::string& value);
  bool SetMessageEventsHandler(ISendDaemon_SendMessageEvents* handler);
  bool GetSentMessageCount(int& count) const;
  // The messages that went out of the queue without being sent (failed, refused for
  // good, or every recipient refused), counted as the sent ones are, and each time an
  // account's ".Queue" could not take a message.
  int GetUnsentMessageCount() const;

  bool Dispatch();
  // Returns at once (true) when the last Dispatch made progress somewhere; otherwise,
  // when some account found all its senders busy, waits until a sender becomes idle or
  // the time-out passes (true when one did); false when nothing is in progress.
  bool WaitForSenderIdle(std::chrono::milliseconds timeout);
  bool IsBusy();
  void AbortAll();
  void Clear();

  void GetDispatchChecker(CDispatchChecker& checker) const;
  bool SetDispatchChecker(const CDispatchChecker& checker);

  bool CanDispatchMessage(CConfiguration* configuration, const std::string& messageFile) override;
  void OnMessageSent(const std::string& messageFile, const std::string& senderAddress,
                     const std::string& recipients) override;
  void OnMessageFailed() override;

 private:
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
  };

  bool CreateAccountConfig(const std::string& root, std::unique_ptr<CConfiguration>& slot);
  bool CreateDispatcher(const std::string& root, CConfiguration* configuration,
                        std::unique_ptr<CDispatcher>& slot);
  bool RegisterNewAccount(std::string& root);
  bool RegisterExistingAccount(const std::string& root);
  void DeleteAccountObjects(const std::string& root);

  std::map<std::string, std::unique_ptr<CDispatcher>, NoCaseLess> m_dispatchers;
  std::map<std::string, std::unique_ptr<CConfiguration>, NoCaseLess> m_configurations;
  std::unique_ptr<CConfiguration> m_serverConfiguration;
  std::string m_rootFolder;
  CAccountList m_accounts;
  mutable std::mutex m_lock;
  int m_sentCount = 0;
  int m_unsentCount = 0;
  ISendDaemon_SendMessageEvents* m_eventsHandler = nullptr;
  CDispatchChecker m_checker;
  Platform::Event m_senderIdle{Platform::EventReset::Auto};
};

// The process-wide daemon over the outgoing mail folder.
CSendDaemon& GetSendDaemon();

}  // namespace SendDaemon
