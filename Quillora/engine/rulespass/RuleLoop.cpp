// The rule loop; see RuleLoop.h.
#include "Quillora/engine/rulespass/RuleLoop.h"

#include <algorithm>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/engine/actions/RuleActions.h"
#include "Quillora/engine/bounce/BounceHandling.h"
#include "Quillora/engine/conditions/RuleConditions.h"
#include "Quillora/engine/outgoing/ListDataFields.h"
#include "Quillora/engine/outgoing/RemovalCopies.h"
#include "Quillora/engine/outgoing/Replies.h"
#include "Quillora/engine/rulesets/ServerCopySettings.h"
#include "Quillora/engine/rulespass/AccountGroups.h"
#include "Quillora/engine/rulespass/GiveWay.h"
#include "Quillora/engine/rulespass/ParseFieldValues.h"
#include "Quillora/engine/signing/LoopTests.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/StopRequest.h"

namespace {

// Redirecting and removal are separate choices, so a message can get both, either or neither. Only
// this autoresponder is done with the message afterwards; RunListRules goes on to the next one.
void HandleLoopingMessage(CMessage& message, CMailingList& list, const std::string& outgoingFolder,
                          const std::string& trashFolder) {
  WriteEventLog(LOG_INFO, "The message \"" + message.GetSubject() + "\" seems to be causing a loop. Ignoring the message.\n");
  if (list.IsRedirectLoops()) {
    const std::string address = list.GetRedirectAddress();
    WriteEventLog(LOG_INFO, "Redirecting the message to " + address + ".\n");
    RedirectLoopingMessage(message, address, outgoingFolder);
  }
  if (list.IsRemoveLoops()) {
    WriteEventLog(LOG_INFO, "Marking the message that is causing the loop for removal from the POP3 server.\n");
    QueueForRemoval(message, trashFolder);
  }
  // These starting values ask for no removal, so the test below holds only if
  // GetServerCopySettings changes at least one of them.
  bool leaveCopies = true;
  bool removeWhenMatched = false;
  GetServerCopySettings(list, leaveCopies, removeWhenMatched);
  // With both settings the trash folder gets two copies; removal needs only one.
  if (!leaveCopies || removeWhenMatched) QueueForRemoval(message, trashFolder);
}

// Walks the rules by index because a match can move the position ahead. Each turn raises j, by one
// or by a forward jump, so the walk ends. The abort flag is only passed on here; RunListRules
// reads it afterwards.
void RunRules(CMessage& message, CMailingList& list, ListEntry& entry, const std::string& outgoingFolder,
              const std::string& trashFolder, int& abortFlag) {
  // The pass's own rules, not copies: a rule keeps its compiled patterns for every message.
  std::vector<CRule>& rules = entry.rules;
  const std::string listName = list.GetName();
  size_t j = 0;
  while (j < rules.size()) {
    CRule& rule = rules[j];
    // The marks run parallel to the rules and must keep their length and order. A jump may land on
    // an unusable rule; the walk then continues with the one after it.
    if (entry.unusable[j]) {
      ++j;
      continue;
    }
    // Comes before the test so that the conditions see this rule's values. Nothing here resets the
    // fields after a mismatch.
    ApplyParseFields(rule, message);
    if (TestRuleConditions(rule, list, message)) {
      WriteEventLog(LOG_DEBUG, "Message \"" + message.GetSubject() + "\" matched the rule \"" + rule.GetName() +
                                   "\" of the autoresponder \"" + listName + "\"\n");
      if (!RunRuleActions(message, rule, list, outgoingFolder, trashFolder, abortFlag)) {
        WriteEventLog(LOG_DEBUG, "Stopping rules for this message\n");
        return;
      }
      // Only the jump depends on this setting here: the rule has already been tested and handed to
      // RunRuleActions.
      if (rule.GetEnabled() != 0) {
        // Only a jump forward: a name of this rule or an earlier one would loop for ever.
        const int target = FindRuleByName(rules, rule.GetNextRuleName());
        // At j = 2 a target of 5 skips rules 3 and 4, while 1, 2 or -1 falls through to the next
        // rule. The comparison is signed on purpose: as a size_t, -1 would be a huge number and
        // pass for a jump forward.
        if (target > static_cast<int>(j)) {
          j = static_cast<size_t>(target);
          continue;
        }
      }
    } else {
      WriteEventLog(LOG_DEBUG, "Message \"" + message.GetSubject() + "\" didn't match the rule \"" + rule.GetName() +
                                   "\" of the autoresponder \"" + listName + "\"\n");
    }
    ++j;
  }
}

}  // namespace

int RunListRules(CMessage& message, CMailingLists& lists, AccountGroup& group,
                 const MessageFolders& outgoingFolders, const MessageFolders& trashFolders,
                 const std::vector<int>* answering) {
  int abortFlag = 0;
  for (ListEntry& entry : group.entries) {
    // A stop request leaves the flag as it is, so a result of 0 does not prove that every
    // autoresponder had its turn.
    if (IsStopRequested() || abortFlag != 0) break;
    // The window gets the processor between autoresponders, though not at a cost for each.
    GiveWayToOtherThreads();
    if (entry.outAccount.IsActive == 0) continue;
    // A null list lets every autoresponder through, an empty one none.
    if (answering != nullptr && std::find(answering->begin(), answering->end(), entry.row) == answering->end()) continue;
    CMailingList list = lists.GetAt(entry.row);
    CRemovalCopies::SetAutoresponder(entry.row);
    WriteEventLog(LOG_DEBUG, "List GUID: " + list.GetGuid() + "\n");
    // at() throws for a row without a folder, so both maps need an entry for each row that gets
    // this far.
    const std::string& outgoingFolder = outgoingFolders.at(entry.row);
    const std::string& trashFolder = trashFolders.at(entry.row);
    if (HandleBounce(message, list, trashFolder, abortFlag)) continue;
    // Bounce handling can set the flag and still return false; without this check the rules would
    // run on a message whose walk has to end.
    if (abortFlag != 0) break;
    // Has to come before RunRules, which writes its parse values into the data fields.
    ResetDataFieldsFor(message, list);
    if (IsLoopingMessage(message, list)) {
      HandleLoopingMessage(message, list, outgoingFolder, trashFolder);
      continue;
    }
    RunRules(message, list, entry, outgoingFolder, trashFolder, abortFlag);
  }
  return abortFlag;
}
