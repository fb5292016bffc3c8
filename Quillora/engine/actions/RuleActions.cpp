// The actions of a matching rule; see RuleActions.h.
#include "Quillora/engine/actions/RuleActions.h"

#include <memory>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/engine/actions/ActionStrings.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/engine/actions/RuleSending.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/outgoing/RemovalCopies.h"
#include "Quillora/engine/outgoing/Replies.h"
#include "Quillora/engine/outgoing/SenderAddress.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"

namespace {

constexpr const char* kReplySourceHint = "Response Message";

// The sender's address for an action that changes prospects or blocks; a message without
// one ("(none)") gets a WARNING line and the action is skipped.
bool HasSenderFor(const CMessage& message, const std::string& sender, const char* action) {
  if (IsSenderAddress(sender)) return true;
  WriteEventLog(LOG_WARNING, "The message \"" + message.GetSubject() + "\" has no sender address: " + action +
                                 " is skipped.");
  return false;
}

// Action 1. False when the prospects stayed locked.
bool AddSender(CMessage& message, CRule& rule, CMailingList& list, const std::string& sender) {
  CSafeMutex changeMutex(kProspectChangeMutexName);
  if (!AddSenderAsProspect(list, message, changeMutex)) return false;
  // Written also when the sender already was a prospect.
  AppendActivity(list, sender, rule.GetName(), ACTIVITY_RULE_ADDED);
  return true;
}

// Action 7.
void RemoveFromOtherList(CRule& rule, CMailingList& list, const std::string& sender, int& abortFlag) {
  CMailingLists& lists = GetMailingLists();
  const int row = lists.FindByGuid(rule.GetOtherListGuid());
  if (row < 0) {
    WriteEventLog(LOG_WARNING, "Opt-in for \"%s\" -> cannot opt-out \"%s\" from another autoresponder: it does not exist.\n",
                  list.GetName().c_str(), sender.c_str());
    return;
  }
  CMailingList other = lists.GetAt(row);
  if (!other.GetMembers()->Exists(sender)) return;
  if (!RemoveProspect(sender, rule.GetName(), other)) {
    abortFlag = 1;
    return;
  }
  WriteEventLog(LOG_INFO, "Removing \"%s\" from the prospects list of autoresponder \"%s\".\n", sender.c_str(),
                other.GetName().c_str());
}

// Action 9: added whether or not the address is there already.
void BlockSender(const std::string& sender) {
  Engine::CBlockedAddresses blocked;
  blocked.Open().Add(sender);
  blocked.Commit();
}

}  // namespace

bool RunRuleActions(CMessage& message, CRule& rule, CMailingList& list, const std::string& outgoingFolder,
                    const std::string& trashFolder, int& abortFlag) {
  if (rule.GetEnabled() == 0) {
    WriteEventLogFromResource(LOG_DEBUG, IDS_RULE_DISABLED);
    return true;
  }
  const std::string sender = GetSenderEmail(message);

  if (rule.GetAddSenderToProspects() != 0 && HasSenderFor(message, sender, "adding the sender to the prospects")) {
    if (!AddSender(message, rule, list, sender)) {
      abortFlag = 1;
      return false;
    }
  }

  if (rule.GetRemoveSenderFromProspects() != 0 &&
      HasSenderFor(message, sender, "removing the sender from the prospects")) {
    if (RemoveProspect(sender, rule.GetName(), list))
      WriteEventLog(LOG_INFO, "Removing \"%s\" from the prospects list", sender.c_str());
    else
      abortFlag = 1;
  }

  if (rule.GetForward() != 0) {
    // The marks stay on the received message for the later actions.
    MarkRuleOutput(message, rule, list);
    if (!ForwardMessage(message, rule, list, outgoingFolder)) return false;
  }

  if (rule.GetSendMessage() != 0) {
    CMessage ruleMessage(rule.GetSendMessageTemplate());
    MarkRuleOutput(ruleMessage, rule, list);
    if (!SendRuleMessage(ruleMessage, rule, list, outgoingFolder)) return false;
  }

  // The reply's own guard skips automatic messages and those without a sender; either
  // way the actions go on.
  if (rule.GetReply() != 0) (void)SendReply(message, rule.GetReplyMessage(), list, kReplySourceHint, outgoingFolder);

  if (rule.GetRemoveFromServer() != 0) {
    WriteEventLogFromResource(LOG_DEBUG, IDS_MARKING_FOR_REMOVAL, message.GetSubject().c_str());
    QueueForRemoval(message, trashFolder);
  }

  if (rule.GetRemoveFromOtherList() != 0 &&
      HasSenderFor(message, sender, "removing the sender from another autoresponder"))
    RemoveFromOtherList(rule, list, sender, abortFlag);

  if (rule.GetChangeSenderState() != 0 && HasSenderFor(message, sender, "changing the sender's state")) {
    std::unique_ptr<CMembers> members = list.GetMembers();
    SetProspectState(list, *members, sender, rule.GetNewSenderState());
  }

  if (rule.GetBlockSender() != 0 && HasSenderFor(message, sender, "blocking the sender")) BlockSender(sender);

  return rule.GetStopProcessing() == 0;
}
