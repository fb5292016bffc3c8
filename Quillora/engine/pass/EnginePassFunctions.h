// The engine's steps of a processing pass, as the worker runs them: the autoresponders'
// incoming and outgoing accounts of the pass, the download, the rules, the follow-ups, the
// clean-up of the servers and the sending, each over the process-wide autoresponder table.
//
// InstallEngine is the one call the program makes at start-up, before the worker thread
// runs: it installs these steps and the built-in rule sets' repair, and puts the shipped
// too-large reply into the data folder when it has none.
#pragma once

#include <string>
#include <vector>

#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/AccountInfo.h"

class EnginePassFunctions : public IPassFunctions {
 public:
  int CountAutoresponders() override;
  void GetInAccounts() override;
  void GetOutAccounts() override;
  bool RemoveUnusedInboxFolders() override;
  bool RemoveUnusedOutboxFolders() override;
  int ReceiveAll() override;
  int ApplyRules() override;
  int FollowUp() override;
  int CleanUpAll() override;
  int SendAll() override;

  const std::vector<CAccountInfo>& GetInAccountList() const { return m_inAccounts; }
  const std::vector<CAccountInfo>& GetOutAccountList() const { return m_outAccounts; }

 private:
  std::vector<CAccountInfo> m_inAccounts;
  std::vector<CAccountInfo> m_outAccounts;
  // Inbox folders no account uses that stay for this pass (InboxFolderFollow.h).
  std::vector<std::string> m_keptInboxFolders;
};

void InstallEngine();
