// Whole rules: every switched-on condition must hold, the sender is the one the data
// fields describe, the flag conditions ask the sent-message and blocked-senders stores,
// and a rule whose pattern does not compile is skipped with one error line per pass.
#include "Quillora/engine/conditions/RuleConditions.h"

#include <functional>

#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/DataFieldEngineSource.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/SentMessages.h"
#include "tests/Quillora/engine/outgoing/OutgoingTestSupport.h"

namespace outgoing_test {
namespace {

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". A text without the part gives 0.
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class RuleConditionsTest : public OutgoingTest {
 protected:
  // The base class sets up first, as the steps after it use the stores. Which broken rules have
  // already been reported is kept outside the fixture, so it is reset here; otherwise the line
  // counts would depend on the tests that ran before.
  void SetUp() override {
    OutgoingTest::SetUp();
    InstallDataFieldValueSource();
    ResetRuleConditionErrors();
    list_ = std::make_unique<CMailingList>(GetMailingLists().GetAt(GetMailingLists().Add()));
    list_->SetName("Sales");
    rules_ = list_->GetRules();
  }

  // The rule as the rules pass holds it: saved into a row of the autoresponder's rules,
  // the switches that only a row sets applied, loaded again.
  CRule Loaded(const std::function<void(CRule&)>& setUp, const std::function<void(CRuleRecord&)>& row = {}) {
    CRule rule;
    // The serial number gives each rule of a test its own name, so an error line in the log can be
    // traced to one rule.
    rule.SetName("Rule " + std::to_string(++ruleSerial_));
    setUp(rule);
    CRuleRecord record = rules_->GetAt(rules_->AddRuleRecord());
    rule.SaveAllTo(record);
    // The row's switches go in after SaveAllTo, so saving the rule cannot overwrite them, and
    // before LoadFrom, so the loaded rule carries them.
    if (row) row(record);
    CRule loaded;
    loaded.LoadFrom(record);
    return loaded;
  }

  // The fields the rule loop sets before it tests a rule, then the test.
  bool Applies(CRule& rule, const std::string& headers, const std::string& body = "Hello\n",
               const std::function<void()>& parseFields = {}) {
    // The order matters. Clearing drops the fields of the message tested before, the sender fields
    // are then filled from the headers, and parseFields comes last so that it can replace them.
    // With eve in the From header and a parse step that sets Email to joe, the rule is tested
    // against joe.
    const CMessage message = PlainMessage(headers, body);
    ClearDataFields();
    SetSenderDataFields(message, {});
    if (parseFields) parseFields();
    return TestRuleConditions(rule, *list_, message);
  }

  std::unique_ptr<CMailingList> list_;
  std::unique_ptr<CRules> rules_;
  int ruleSerial_ = 0;
};

TEST_F(RuleConditionsTest, EverySwitchedOnConditionMustHold) {
  auto prospects = list_->GetMembers();
  prospects->Add("member@example.org", "Mia Member");
  // The members object is let go before any case runs, so the prospect conditions work from what
  // was stored.
  prospects.reset();
  // Signs a message from desk to ann and keeps the id, which the cases put in square brackets in
  // their subjects. A reply counts only when it comes from ann, the recipient; the same id in a
  // message from desk meets the signed-message condition but not the reply condition.
  const std::string signedId = [] {
    CMimeMessage sent;
    sent.SetFrom("desk@example.com");
    sent.SetTo("ann@example.net");
    sent.SetSubject("Offer");
    return SignSentMessage(sent);
  }();
  // The word is in lower case while the subjects say "My Order", so a case that applies also shows
  // that letter case is disregarded.
  const auto subjectWord = [](CRule& r) {
    r.SetSubjectCondition(1);
    r.GetSubjectWords() = {"order"};
  };
  const auto fromList = [](CRule& r) {
    r.SetFromCondition(1);
    r.GetFromAddresses().push_back("joe@example.org");
  };

  // One message against one rule. The rule function sets what a CRule can hold itself, the row
  // function the switches that exist only on the saved record. An empty body stands for the
  // default "Hello\n", and an empty parseFields leaves the sender as the headers give it.
  struct Case {
    const char* name;
    std::function<void(CRule&)> rule;
    std::function<void(CRuleRecord&)> row;
    std::string headers;
    std::string body;
    std::function<void()> parseFields;
    bool applies;
  } cases[] = {
      {"no condition switched on, rule disabled", [](CRule& r) { r.SetEnabled(0); }, {}, "Subject: x\n", "", {}, true},
      {"a list switched off is not looked at", [](CRule& r) { r.GetSubjectWords() = {"never"}; }, {}, "Subject: x\n",
       "", {}, true},
      {"Subject words met, From not", [&](CRule& r) { subjectWord(r), fromList(r); }, {},
       "From: eve@example.org\nSubject: My Order\n", "", {}, false},
      {"Subject and From met", [&](CRule& r) { subjectWord(r), fromList(r); }, {},
       "From: Joe <JOE@example.org>\nSubject: My Order\n", "", {}, true},
      {"the sender as a parse field set it", fromList, {}, "From: eve@example.org\nSubject: x\n", "",
       [] { SetLiteralDataField("Email", "joe@example.org", false); }, true},
      {"body words in the text",
       [](CRule& r) {
         // Both words have to be present: "price" and "list" are each found in "Send the Price
         // List." in another letter case.
         r.SetBodyCondition(1);
         r.SetBodyAllWords(1);
         r.GetBodyWords() = {"price", "list"};
       },
       {}, "Subject: x\n", "Send the Price List.\n", {}, true},
      {"To list against the To header",
       [](CRule& r) {
         // The wanted address is the second of two in the header and has a display name, so the
         // whole recipient list has to be taken apart.
         r.SetToCondition(1);
         r.GetToAddresses().push_back("sales@example.com");
       },
       {}, "To: info@example.com, Sales <sales@example.com>\nSubject: x\n", "", {}, true},
      {"a To override from outside is no recipient",
       [](CRule& r) {
         // The listed address stands only in the override header of the incoming message, and the
         // To header names someone else, so the condition must fail.
         r.SetToCondition(1);
         r.GetToAddresses().push_back("sales@example.com");
       },
       {}, "To: info@example.com\nX-Vek-To-Override: sales@example.com\nSubject: x\n", "", {}, false},
      {"From, an active prospect",
       [](CRule& r) {
         // No From address is listed here; the prospect switch alone has to meet the condition.
         // The stored address and the header differ in letter case.
         r.SetFromCondition(1);
         r.SetFromActiveProspect(1);
       },
       {}, "From: Member@Example.org\nSubject: x\n", "", {}, true},
      {"From, not a prospect",
       [](CRule& r) {
         r.SetFromCondition(1);
         r.SetFromActiveProspect(1);
       },
       {}, "From: joe@example.org\nSubject: x\n", "", {}, false},
      {"a reply to a signed message", [](CRule&) {}, [](CRuleRecord& row) { row.SetReplyToSignedCondition(1); },
       "From: ann@example.net\nSubject: Re: Offer [" + signedId + "]\n", "", {}, true},
      {"not from its recipient", [](CRule&) {}, [](CRuleRecord& row) { row.SetReplyToSignedCondition(1); },
       "From: desk@example.com\nSubject: Re: Offer [" + signedId + "]\n", "", {}, false},
      {"a signed message of the engine", [](CRule&) {}, [](CRuleRecord& row) { row.SetSignedCondition(1); },
       "From: desk@example.com\nSubject: Offer [" + signedId + "]\n", "", {}, true},
      {"no signed message", [](CRule&) {}, [](CRuleRecord& row) { row.SetSignedCondition(1); },
       "From: desk@example.com\nSubject: Offer\n", "", {}, false},
  };
  for (const Case& c : cases) {
    // Each case adds another row to the same autoresponder, but only the rule loaded here is
    // tested, so the cases do not affect each other.
    CRule rule = Loaded(c.rule, c.row);
    EXPECT_EQ(Applies(rule, c.headers, c.body.empty() ? "Hello\n" : c.body, c.parseFields), c.applies) << c.name;
  }
}

TEST_F(RuleConditionsTest, BlockedSendersAreLookedUpWithoutRegardToCase) {
  {
    // The block commits the address and destroys the store object before the first rule is tested,
    // so the lookups read what was saved.
    Engine::CBlockedAddresses blocked;
    blocked.Open().Add("Blocked@Example.org");
    blocked.Commit();
  }
  CRule blockedSender = Loaded([](CRule&) {}, [](CRuleRecord& row) { row.SetBlockedSenderCondition(1); });
  // Two conditions on one rule, to show that the blocked-senders lookup comes after the Subject
  // test.
  CRule blockedOrder = Loaded(
      [](CRule& r) {
        r.SetSubjectCondition(1);
        r.GetSubjectWords() = {"order"};
      },
      [](CRuleRecord& row) { row.SetBlockedSenderCondition(1); });
  const std::string warning = "the email address is on the list of blocked addresses.";

  EXPECT_FALSE(Applies(blockedSender, "From: other@example.org\nSubject: Hi\n"));
  // Without a From header there is no address to look up, so the condition is not met.
  EXPECT_FALSE(Applies(blockedSender, "Subject: no sender\n"));
  // The Subject fails first: the store is not asked and nothing is written.
  EXPECT_FALSE(Applies(blockedOrder, "From: blocked@example.org\nSubject: Hi\n"));
  // Zero covers all three calls above: a sender who is not blocked writes no line either.
  EXPECT_EQ(Occurrences(LogText(), warning), 0);

  // The stored address, the header and the log line show both sides of the rule: the lookup
  // disregards letter case, while the log repeats the address as the message wrote it.
  EXPECT_TRUE(Applies(blockedSender, "From: \"Bo Locked\" <BLOCKED@example.org>\nSubject: Hi\n"));
  EXPECT_EQ(Occurrences(LogText(), "Message \"Hi\" sent by BLOCKED@example.org (Bo Locked); " + warning), 1)
      << LogText();
}

TEST_F(RuleConditionsTest, ARuleWhosePatternDoesNotCompileIsSkippedWithOneLinePerPass) {
  CRule broken = Loaded([](CRule& r) {
    r.SetSubjectCondition(1);
    r.SetSubjectUseRegex(1);
    r.GetSubjectWords() = {"(unclosed"};
  });
  // The error is already known once the rule is loaded, before any message is tested.
  ASSERT_FALSE(broken.GetPatternError().empty());
  CRule brokenAddress = Loaded([](CRule& r) {
    r.SetToCondition(1);
    r.SetToUseRegex(1);
    r.GetToAddresses().push_back("[a-");
  });
  // The broken list is switched off: the rule works.
  CRule brokenButOff = Loaded([](CRule& r) {
    // Regular expressions are chosen for the body, but the body condition itself is never switched
    // on, so this list must not be compiled into the verdict.
    r.SetBodyUseRegex(1);
    r.GetBodyWords() = {"(unclosed"};
    r.SetSubjectCondition(1);
    r.GetSubjectWords() = {"hello"};
  });
  // The error is recorded even for a list that is switched off. A non-empty GetPatternError is
  // therefore no sufficient reason to skip a rule; the list's own switch counts as well.
  ASSERT_FALSE(brokenButOff.GetPatternError().empty());
  // The middle of the error line, from the quote that closes the rule's name up to the pattern.
  // Alone it counts the lines of all rules; with a name before it and a pattern after it, those of
  // one rule.
  const std::string line = "\" of the autoresponder \"Sales\" is skipped: Error in regular expression ";

  // Three messages without a reset between them make up one pass. The first subject contains the
  // broken pattern letter for letter, which shows that it is not tried as a plain word instead.
  for (int message = 0; message < 3; ++message) {
    EXPECT_FALSE(Applies(broken, "Subject: (unclosed\n"));
    EXPECT_FALSE(Applies(brokenAddress, "To: a@example.org\nSubject: Hello\n"));
    EXPECT_TRUE(Applies(brokenButOff, "Subject: Hello\n"));
  }
  EXPECT_EQ(Occurrences(LogText(), "The rule \"" + broken.GetName() + line + "\"(unclosed\": "), 1) << LogText();
  EXPECT_EQ(Occurrences(LogText(), "The rule \"" + brokenAddress.GetName() + line + "\"[a-\": "), 1);
  // Two broken rules over three messages give two lines, not six, and the rule whose broken list
  // is switched off adds none.
  EXPECT_EQ(Occurrences(LogText(), line), 2);

  // The next pass reports the rule again.
  ResetRuleConditionErrors();
  EXPECT_FALSE(Applies(broken, "Subject: x\n"));
  EXPECT_FALSE(Applies(broken, "Subject: y\n"));
  // The two lines of the first pass plus one for the second, although two messages were tested in
  // it.
  EXPECT_EQ(Occurrences(LogText(), line), 3);
}

}  // namespace
}  // namespace outgoing_test
