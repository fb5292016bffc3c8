// What the sheet's tests share: the program's mail servers set, and autoresponders made as
// New makes them, with a reply that has a From and a Subject.
#pragma once

#include <cstdlib>
#include <string>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rule.h"

namespace sheet_test {

inline void SetMailServers() {
  WriteStringSetting("pop.example.org", "MailServers", "InAddress");
  WriteStringSetting("reader", "MailServers", "InLogin");
  WriteStringSetting("smtp.example.org", "MailServers", "OutAddress");
  WriteIntSetting(0, "MailServers", "OutDirectDelivery");
}

inline CMailingList NewList(const std::string& name, bool simple = true) {
  CMailingLists& lists = GetMailingLists();
  CMailingList list = lists.GetAt(CreateAutoresponderFromSetup(!simple, lists));
  list.SetName(name);
  if (simple) {
    CRule rule;
    if (!LoadAutoReplyRule(list, rule)) std::abort();
    rule.GetReplyMessage().Parse("From: desk@example.com\nSubject: Thanks\n\nWe have your message.\n");
    if (!SaveAutoReplySettings(rule, list)) std::abort();
  }
  return list;
}

}  // namespace sheet_test
