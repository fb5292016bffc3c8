// The mailboxes of one rules pass; see AccountGroups.h.
#include "Quillora/engine/rulespass/AccountGroups.h"

#include <memory>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/RegexFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rules.h"

namespace {

const CAccountInfo* FindAccount(const std::vector<CAccountInfo>& accounts, const std::string& name) {
  for (const CAccountInfo& account : accounts)
    if (account.AccountName == name) return &account;
  return nullptr;
}

}  // namespace

std::string GetParseFieldPatternError(CRule& rule) {
  for (const CParseField& field : rule.GetParseFields()) {
    try {
      CheckRegexSyntax(field.GetExpression());
    } catch (const CVekException& error) {
      return error.GetFullMessage();
    }
  }
  return {};
}

bool CreateAccountGroups(const std::vector<CAccountInfo>& inAccounts, std::vector<AccountGroup>& groups) {
  for (const CAccountInfo& account : inAccounts) {
    if (account.IsActive == 0) continue;
    AccountGroup group;
    group.inAccount = account;
    groups.push_back(std::move(group));
  }
  return true;
}

bool LoadListRules(CMailingLists& lists, int row, ListEntry& entry) {
  CMailingList list = lists.GetAt(row);
  std::unique_ptr<CRules> rules = list.GetRules();
  for (int index = 0; index < rules->GetCount(); ++index) {
    CRuleRecord record = rules->GetAt(index);
    if (!record.IsDeleted()) {
      CRule rule;
      rule.LoadFrom(record);
      const std::string patternError = GetParseFieldPatternError(rule);
      if (!patternError.empty())
        WriteEventLog(LOG_ERROR, "The rule \"" + rule.GetName() + "\" of the autoresponder \"" + list.GetName() +
                                     "\" is skipped in this pass: " + patternError + "\n");
      entry.rules.push_back(std::move(rule));
      entry.unusable.push_back(!patternError.empty());
    }
    if (IsStopRequested()) return false;
  }
  return true;
}

bool AddListEntries(CMailingLists& lists, const std::vector<CAccountInfo>& outAccounts,
                    std::vector<AccountGroup>& groups) {
  // The count is read again after every row: the GUI may add autoresponders meanwhile.
  for (int row = 0; row < lists.GetCount(); ++row) {
    if (IsStopRequested()) return false;
    CMailingList list = lists.GetAt(row);
    if (list.IsDeleted() || !list.IsActiveNow() || !list.IsComplete()) continue;
    const CAccountInfo* outAccount = FindAccount(outAccounts, GetOutAccountName(list));
    if (outAccount == nullptr) {
      WriteEventLog(LOG_WARNING,
                    "The autoresponder \"" + list.GetName() + "\" has no sending account; its mail is not processed.\n");
      continue;
    }
    // A damaged row (its GUID not a GUID) has an account but no outbox folder: what its
    // rules produced would fail at the commit and, with "delete on failure", take the
    // message with it. Its mail waits; the send step writes the pass's warning for it.
    if (outAccount->AccountFolder.empty()) continue;
    ListEntry entry;
    if (!LoadListRules(lists, row, entry)) return false;
    entry.outAccount = *outAccount;
    entry.row = row;
    const std::string inAccountName = GetInAccountName(list);
    for (AccountGroup& group : groups) {
      if (group.inAccount.AccountName == inAccountName) {
        group.entries.push_back(std::move(entry));
        break;
      }
    }
  }
  return true;
}

bool BuildAccountGroups(CMailingLists& lists, const std::vector<CAccountInfo>& inAccounts,
                        const std::vector<CAccountInfo>& outAccounts, std::vector<AccountGroup>& groups) {
  CreateAccountGroups(inAccounts, groups);
  return AddListEntries(lists, outAccounts, groups);
}
