// The conditions of a rule; see RuleConditions.h.
#include "Quillora/engine/conditions/RuleConditions.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/conditions/AddressConditions.h"
#include "Quillora/engine/conditions/WordConditions.h"
#include "Quillora/engine/outgoing/SenderAddress.h"
#include "Quillora/engine/signing/LoopTests.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"

namespace {

// Guards g_reported, which holds one key for each skipped rule already logged and keeps it until
// ResetRuleConditionErrors clears the set.
std::mutex g_reportedLock;
std::set<std::string> g_reported;

// The error of a pattern of a switched-on condition that does not compile, "" when none.
std::string SwitchedOnPatternError(CRule& rule) {
  // The load compiled every pattern: nothing to look for when none failed.
  if (rule.GetPatternError().empty()) return {};
  // The pattern getters and CheckPatterns are called only for the CVekException they raise, so
  // their results are dropped. A bad pattern in a condition that is off, or that uses plain words,
  // is not tried and does not stop the rule. The first error in the order Subject, body, From, To
  // is the one returned.
  try {
    if (rule.GetSubjectCondition() != 0 && rule.GetSubjectUseRegex() != 0)
      for (int i = 0; i < static_cast<int>(rule.GetSubjectWords().size()); ++i) (void)rule.GetSubjectPattern(i);
    if (rule.GetBodyCondition() != 0 && rule.GetBodyUseRegex() != 0)
      for (int i = 0; i < static_cast<int>(rule.GetBodyWords().size()); ++i) (void)rule.GetBodyPattern(i);
    if (rule.GetFromCondition() != 0 && rule.GetFromUseRegex() != 0) rule.GetFromAddresses().CheckPatterns();
    if (rule.GetToCondition() != 0 && rule.GetToUseRegex() != 0) rule.GetToAddresses().CheckPatterns();
  } catch (const CVekException& e) {
    return e.GetMessage();
  }
  return {};
}

// The key joins the list's GUID, the rule name and the error, so rules of the same name in two
// autoresponders each get their line, and a rule whose error changes is logged again.
void ReportSkippedRule(CRule& rule, CMailingList& list, const std::string& error) {
  const std::string key = list.GetGuid() + '\n' + rule.GetName() + '\n' + error;
  {
    std::lock_guard<std::mutex> guard(g_reportedLock);
    // insert gives false for a key already in the set, so testing and marking are one step under
    // the lock. The lock is released before the log is written.
    if (!g_reported.insert(key).second) return;
  }
  WriteEventLog(LOG_ERROR, "The rule \"" + rule.GetName() + "\" of the autoresponder \"" + list.GetName() +
                               "\" is skipped: " + error);
}

bool IsBlockedSender(const CMessage& message) {
  const std::string email = GetSenderEmail(message);
  // A message without a sender address has nobody to block.
  if (!IsSenderAddress(email)) return false;
  Engine::CBlockedAddresses blocked;
  if (!blocked.Open().IsBlocked(email)) return false;
  WriteEventLog(LOG_WARNING, "Message \"" + message.GetSubject() + "\" sent by " + email + " (" +
                                 GetSenderName(message) + "); the email address is on the list of blocked addresses.");
  return true;
}

}  // namespace

bool TestRuleConditions(CRule& rule, CMailingList& list, const CMessage& message) {
  const std::string patternError = SwitchedOnPatternError(rule);
  if (!patternError.empty()) {
    ReportSkippedRule(rule, list, patternError);
    return false;
  }

  std::unique_ptr<CMembers> prospects;
  // The From and To tests share this source, so the table is opened at most once for a call. It
  // captures local variables by reference and must not outlive the call.
  const ProspectTableSource prospectTable = [&]() -> CMembers& {
    if (!prospects) prospects = list.GetMembers();
    return *prospects;
  };

  // The braces fill WordMatchFlags by position: no other text, all words, regular expressions. All
  // three are bool, so a swapped pair would still compile.
  if (rule.GetSubjectCondition() != 0 &&
      !MatchWordList(message.GetSubject(), rule.GetSubjectWords(),
                     {rule.GetSubjectOnlyWords() != 0, rule.GetSubjectAllWords() != 0, rule.GetSubjectUseRegex() != 0},
                     [&rule](int i) -> const CRulePattern& { return rule.GetSubjectPattern(i); }))
    return false;
  if (rule.GetBodyCondition() != 0 &&
      !MatchWordList(message.GetPlainText(), rule.GetBodyWords(),
                     {rule.GetBodyOnlyWords() != 0, rule.GetBodyAllWords() != 0, rule.GetBodyUseRegex() != 0},
                     [&rule](int i) -> const CRulePattern& { return rule.GetBodyPattern(i); }))
    return false;
  if (rule.GetFromCondition() != 0 &&
      !MatchAddressList(FormatSenderAddress(message), rule.GetFromAddresses(),
                        {rule.GetFromActiveProspect() != 0, rule.GetFromInactiveProspect() != 0,
                         rule.GetFromUseRegex() != 0},
                        prospectTable))
    return false;
  if (rule.GetToCondition() != 0 &&
      !MatchAddressList(message.GetTo(), rule.GetToAddresses(),
                        {rule.GetToActiveProspect() != 0, rule.GetToInactiveProspect() != 0, rule.GetToUseRegex() != 0},
                        prospectTable))
    return false;
  if (rule.GetReplyToSignedCondition() != 0 && !IsReplyToSentMemo(message)) return false;
  if (rule.GetSignedMessageCondition() != 0 && !MatchesSentMemo(message)) return false;
  // Stays last because IsBlockedSender logs a WARNING on a hit: here the line is written only for
  // a message that meets the rule's other active conditions.
  if (rule.GetBlockedSenderCondition() != 0 && !IsBlockedSender(message)) return false;
  // A rule with every condition switched off gets here too and matches any message.
  return true;
}

// Clears the keys of all autoresponders at once, so a call in the middle of a pass would let rules
// already logged be logged again.
void ResetRuleConditionErrors() {
  std::lock_guard<std::mutex> guard(g_reportedLock);
  g_reported.clear();
}
