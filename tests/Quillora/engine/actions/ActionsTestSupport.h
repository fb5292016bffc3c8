// What the rule-action and bounce tests share: a clean data folder per test (settings, log,
// blocked senders), a fresh autoresponder, rules made through their table row as the rule
// loop loads them, another thread that holds the prospect-change mutex, and one text that
// sums up every effect an action can have (prospects, activity rows, blocked rows, queued
// messages), so a case states all it expects, and all it does not, in one comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/Rules.h"
#include "tests/Components/vaultry/VaultryTestSupport.h"
#include "tests/Quillora/engine/actions/ProspectMutexHolder.h"
#include "tests/Quillora/engine/outgoing/OutgoingTestSupport.h"

namespace actions_test {

using outgoing_test::ReadText;

class ActionsTest : public outgoing_test::OutgoingTest {
 protected:
  void SetUp() override {
    OutgoingTest::SetUp();
    ClearDataFields();
    list_ = NewList("Price list");
    trash_ = queue_ + "-trash";
  }

  static std::unique_ptr<CMailingList> NewList(const std::string& name) {
    auto list = std::make_unique<CMailingList>(GetMailingLists().GetAt(GetMailingLists().Add()));
    list->SetName(name);
    return list;
  }

  // A rule of the list as the rule loop has it: the row's values set by `configure`, then
  // loaded with its companion files.
  CRule MakeRule(const std::string& name, const std::function<void(CRuleRecord&)>& configure) {
    std::unique_ptr<CRules> rules = list_->GetRules();
    CRuleRecord row = rules->GetAt(rules->AddRuleRecord());
    row.SetName(name);
    configure(row);
    CRule rule;
    rule.LoadFrom(row);
    return rule;
  }

  static void AddProspect(CMailingList& list, const std::string& email, bool inactive = false) {
    std::unique_ptr<CMembers> members = list.GetMembers();
    members->GetAt(members->Add(email, "")).SetInactive(inactive);
  }

  // "prospects: a (active), b (inactive)", "activity: address|source|kind ...",
  // "blocked: ...", "outgoing: To|source hint ...", "trash: n", one per line.
  std::string Effects(CMailingList& list) const {
    std::string text = "prospects:";
    {
      std::unique_ptr<CMembers> members = list.GetMembers();
      for (int i = 0; i < members->GetCount(); ++i) {
        CMember member = members->GetAt(i);
        if (!member.IsDeleted()) text += " " + member.GetEmail() + (member.IsInactive() ? " (inactive)" : " (active)");
      }
    }
    text += "\nactivity:";
    {
      std::unique_ptr<CActivityLog> log = list.GetActivityLog();
      for (int i = 0; i < log->GetCount(); ++i) {
        CActivityRecord row = log->GetAt(i);
        text += " " + row.GetAddress() + "|" + row.GetSource() + "|" + std::to_string(row.GetKind());
      }
    }
    text += "\nblocked:";
    if (std::filesystem::exists(Engine::GetBlockedDatabasePath())) {
      std::string rows = vaultry_test::ShellQuery(Engine::GetBlockedDatabasePath(), "SELECT ADDRESS FROM Blocked ORDER BY ID;");
      for (char& c : rows)
        if (c == '\n') c = ' ';
      if (!rows.empty()) rows.pop_back();
      if (!rows.empty()) text += " " + rows;
    }
    text += "\noutgoing:";
    std::vector<std::string> outgoing;
    for (const auto& file : Queued()) {
      CMessage queued;
      queued.LoadFromFile(file.string());
      outgoing.push_back(queued.GetToEmail() + "|" + queued.GetHeader(kSourceHintHeader));
    }
    // File names do not follow the order of queueing.
    std::sort(outgoing.begin(), outgoing.end());
    for (const std::string& item : outgoing) text += " " + item;
    text += "\ntrash: " + std::to_string(Queued(trash_).size());
    return text;
  }

  std::unique_ptr<CMailingList> list_;
  std::string trash_;
};

}  // namespace actions_test
