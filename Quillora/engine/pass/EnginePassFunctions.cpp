// The engine's steps of a processing pass; see EnginePassFunctions.h.
#include "Quillora/engine/pass/EnginePassFunctions.h"

#include <memory>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/engine/cleanup/CleanUpPass.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/followup/FollowUpPass.h"
#include "Quillora/engine/pass/InboxFolderFollow.h"
#include "Quillora/engine/receive/ReceivePass.h"
#include "Quillora/engine/receive/TooLargeReply.h"
#include "Quillora/engine/rulesets/RuleSetRepair.h"
#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/engine/rulespass/RulesPass.h"
#include "Quillora/engine/send/SendPass.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/SentMessages.h"

namespace {

// A record of answered messages that a step found damaged is set aside, and its
// autoresponder may answer a message a second time (AnsweredRecord.h): that step ends with
// errors, whichever of its paths met the record.
class CDamagedRecordWatch {
 public:
  CDamagedRecordWatch() = default;
  ~CDamagedRecordWatch() {
    if (AnsweredRecordsSetAside() != m_before) NotePassStepFailed();
  }
  CDamagedRecordWatch(const CDamagedRecordWatch&) = delete;
  CDamagedRecordWatch& operator=(const CDamagedRecordWatch&) = delete;

 private:
  const size_t m_before = AnsweredRecordsSetAside();
};

}  // namespace

int EnginePassFunctions::CountAutoresponders() { return GetMailingLists().GetCount(); }

// The accounts are built afresh for every pass, so a changed mailbox takes effect at once.
void EnginePassFunctions::GetInAccounts() {
  m_inAccounts.clear();
  ::GetInAccounts(GetMailingLists(), m_inAccounts);
}

void EnginePassFunctions::GetOutAccounts() {
  m_outAccounts.clear();
  ::GetOutAccounts(GetMailingLists(), m_outAccounts);
}

// A folder follows its autoresponders to their mailbox's new name first; one that no account
// uses stays while it holds what must not be lost, and only one that the look found so is
// removed (InboxFolderFollow.h).
bool EnginePassFunctions::RemoveUnusedInboxFolders() {
  const CDamagedRecordWatch damaged;
  const std::string inbox = JoinPath(GetAppDataFolder(), "Mail\\Inbox");
  m_keptInboxFolders.clear();
  std::vector<std::string> removable;
  return FollowInboxFolders(m_inAccounts, inbox, m_keptInboxFolders, removable) &&
         ::RemoveUnusedInboxFolders(m_inAccounts, removable);
}

bool EnginePassFunctions::RemoveUnusedOutboxFolders() {
  return RemoveUnusedAccountFolders(m_outAccounts, JoinPath(GetAppDataFolder(), "Mail\\Outbox"));
}

int EnginePassFunctions::ReceiveAll() {
  const CDamagedRecordWatch damaged;
  return ::ReceiveAll(m_inAccounts);
}

// Expired signing entries go once per pass, before the rules read the store: signing alone
// clears them only when it happens to run while the oldest entry is due. A failure to clear
// them does not stop the rules, except the window's change of the tables meanwhile: that
// ends the step as changed data, as it would at the rules' own first read, not as an error.
int EnginePassFunctions::ApplyRules() {
  const CDamagedRecordWatch damaged;
  try {
    ExpireSentMessages();
  } catch (const CException& e) {
    if (IsDatabaseInvalidated()) throw;
    WriteEventLog(LOG_ERROR, e.GetErrorMessage());
  }
  return ::ApplyRules(GetMailingLists(), m_inAccounts, m_outAccounts) ? 1 : 0;
}

// A message's prospect changes stand only with its commit. While the window holds the
// prospects, the changes of a message that was not committed (a kill, or a failure just as
// the page opened) cannot be taken back and wait in their undo records; the prospects they
// name are left out of the follow-ups until then. That is simpler and safer than adding
// every prospect inactive until its message commits: the rules after an addition test the
// prospect's state, and the commit would become a change of the tables too. It costs those
// few prospects a pass or more; everyone else is followed up as usual.
int EnginePassFunctions::FollowUp() {
  CProspectSet uncommitted;
  for (const CAccountInfo& account : m_inAccounts)
    if (!account.AccountFolder.empty()) CollectUncommittedProspects(account.AccountFolder, uncommitted);
  // A former inbox folder kept until its records are settled holds such changes too.
  for (const std::string& folder : m_keptInboxFolders) CollectUncommittedProspects(folder, uncommitted);
  return ::FollowUp(GetMailingLists(), uncommitted) ? 1 : 0;
}

int EnginePassFunctions::CleanUpAll() { return ::CleanUpAll(m_inAccounts); }

int EnginePassFunctions::SendAll() { return ::SendAll(m_outAccounts); }

void InstallEngine() {
  InstallBuiltInRuleSets();
  // A missing shipped file only leaves too-large replies empty; start-up goes on.
  (void)CopyShippedTooLargeReply();
  SetPassFunctionsFactory([] { return std::make_unique<EnginePassFunctions>(); });
}
