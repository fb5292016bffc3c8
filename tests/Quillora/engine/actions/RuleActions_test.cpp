// The rule actions against real tables, a real blocked-senders store and real queue
// folders: each action's prospect, activity, block and queue effects; the guards for a
// message without a sender and for automatic messages; forwards that received mail tries
// to steer; and the prospects held by another thread, which ends in the abort flag.
#include "Quillora/engine/actions/RuleActions.h"

#include <ctime>
#include <map>

#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/outgoing/ListDataFields.h"
#include "Quillora/store/CustomFields.h"
#include "tests/Quillora/engine/actions/ActionsTestSupport.h"

namespace actions_test {
namespace {

// The message texts are built by joining pieces: this one is a single header line, so further
// headers may follow it. A case without a sender simply leaves it out.
constexpr const char* kSender = "From: \"Joe Public\" <joe@example.org>\n";
// Opens with the last header and holds the blank line that ends the header block, so a case must
// put its own headers, such as "Precedence: bulk", before this piece. Anything joined after it
// lands in the body.
constexpr const char* kPlainBody = "Content-Type: text/plain\n\nPlease send the price list.\n";
// A message whose plain-text form cannot be made: it is binary.
constexpr const char* kBinaryBody = "Content-Type: application/pdf\n\n%PDF-1.4\n";

// Fixture that stands in for the rule loop: it fills the sender's data fields, hands message and
// rule to RunRuleActions, and builds rules whose messages and address lists are all present, so
// that a case differs from another by its row flags.
class RuleActionsTest : public ActionsTest {
 protected:
  // The rule loop's state for the message: the sender's data fields, the rule's messages
  // and lists filled in (the flags decide which are used).
  bool Run(CMessage& received, CRule& rule, int& abortFlag) {
    // The data fields have to be in place before the actions fill in the rule's templates. A test
    // that needs one more field makes these two calls itself and sets the field between them.
    SetSenderDataFieldsOf(received, *list_);
    return RunRuleActions(received, rule, *list_, queue_, trash_, abortFlag);
  }
  // The reply, the message to send and the addresses are put on the loaded rule, not in its table
  // row, so they last as long as the returned object. The rule's name is "R", which is the source
  // hint and activity source that the expected texts show.
  CRule MakeFullRule(const std::function<void(CRuleRecord&)>& configure) {
    CRule rule = MakeRule("R", configure);
    rule.GetReplyMessage().Parse("From: sales@example.com\nSubject: Prices\nContent-Type: text/plain\n\nPrices.\n");
    rule.GetSendMessageTemplate().Parse("From: sales@example.com\nSubject: Lead\nContent-Type: text/plain\n\nNew lead.\n");
    // The forward and send lists hold different addresses, so the "outgoing:" text tells which
    // action queued a copy: boss@ for a forward, team@ for the rule's own message.
    rule.GetForwardAddresses().push_back("boss@example.com");
    rule.GetSendAddresses().push_back("team@example.com");
    return rule;
  }
  // Each case on a fresh autoresponder, queue, log and blocked-senders store.
  void StartCase() {
    // Ends the running set-up before starting another, which keeps the pairs balanced with the
    // SetUp before and the TearDown after the test that the framework calls. SetUp replaces list_,
    // so prospects and rules must be made after this call.
    TearDown();
    SetUp();
  }
};

// Runs a table of cases. A row gives the message, the prospects already there, the flags of the
// rule, and then the return value, the full effects text and the log texts to look for. As the
// effects are compared whole, an action that does more than its flag asks for fails its case too.
TEST_F(RuleActionsTest, EachActionHasItsProspectActivityBlockAndQueueEffects) {
  const struct Case {
    const char* name;
    std::string received;
    std::vector<std::pair<std::string, bool>> prospects;  // address, inactive
    // Sets flags on the row before MakeRule loads the rule from it; flags set on the row later
    // would not be part of that load.
    std::function<void(CRuleRecord&)> rule;
    // How often the same rule is run on the same message. It is 2 where blocking must add a row
    // for each run, and 1 elsewhere.
    int runs;
    // What each run must return: true lets the rules after this one go on, false stops them.
    bool result;
    std::string effects;
    std::string logged;     // a line the log must hold; "" for none
    std::string notLogged;  // a text the log must not hold; "" for none
  } cases[] = {
      {"disabled rule: only the debug line, whatever its stop flag and actions say",
       std::string(kSender) + "Subject: Price please\n" + kPlainBody,
       {},
       [](CRuleRecord& row) {
         // The other cases leave this flag alone and still see their actions run, so they rely on
         // a new row being enabled. Here the result stays true although the stop flag is set: a
         // disabled rule cannot stop the rules after it.
         row.SetEnabled(0);
         row.SetStopProcessing(1);
         row.SetAddSenderToProspects(1);
         row.SetReply(1);
         row.SetRemoveFromServer(1);
         row.SetAddSenderToBlocked(1);
       },
       1, true, "prospects:\nactivity:\nblocked:\noutgoing:\ntrash: 0",
       "This rule has been disabled and so is now ignored.", "Adding"},
      {"add a new sender", std::string(kSender) + "Subject: Price please\n" + kPlainBody, {},
       [](CRuleRecord& row) { row.SetAddSenderToProspects(1); }, 1, true,
       "prospects: joe@example.org (active)\nactivity: joe@example.org|R|0\nblocked:\noutgoing:\ntrash: 0",
       "Adding joe@example.org to the prospects list.", ""},
      {"add a sender who is a prospect already: the activity row, no second prospect",
       std::string(kSender) + "Subject: Price please\n" + kPlainBody, {{"JOE@example.org", true}},
       [](CRuleRecord& row) { row.SetAddSenderToProspects(1); }, 1, true,
       "prospects: JOE@example.org (inactive)\nactivity: joe@example.org|R|0\nblocked:\noutgoing:\ntrash: 0",
       "Adding joe@example.org to the prospects list.", ""},
      {"remove a prospect", std::string(kSender) + "Subject: Stop\n" + kPlainBody,
       {{"other@example.org", false}, {"Joe@Example.org", false}},
       [](CRuleRecord& row) { row.SetRemoveSenderFromProspects(1); }, 1, true,
       "prospects: other@example.org (active)\nactivity: joe@example.org|R|1\nblocked:\noutgoing:\ntrash: 0",
       "Removing \"joe@example.org\" from the prospects list", ""},
      {"remove a sender who is no prospect: the line, no activity row",
       std::string(kSender) + "Subject: Stop\n" + kPlainBody, {},
       [](CRuleRecord& row) { row.SetRemoveSenderFromProspects(1); }, 1, true,
       "prospects:\nactivity:\nblocked:\noutgoing:\ntrash: 0", "Removing \"joe@example.org\" from the prospects list",
       ""},
      {"forward and reply: each copy with its own source hint",
       std::string(kSender) + "Subject: Price please\n" + kPlainBody, {},
       [](CRuleRecord& row) {
         // The forward carries the rule's name as its hint and goes to boss@; the reply goes to
         // the sender with the hint "Response Message". Effects sorts the queued items, so boss@
         // stands before joe@ whatever was queued first.
         row.SetForward(1);
         row.SetReply(1);
       },
       1, true,
       "prospects:\nactivity:\nblocked:\noutgoing: boss@example.com|R joe@example.org|Response Message\ntrash: 0", "",
       ""},
      {"forward to the address list and the inactive prospects",
       std::string(kSender) + "Subject: Price please\n" + kPlainBody,
       {{"ann@example.org", false}, {"ina@example.org", true}},
       [](CRuleRecord& row) {
         // The flag for active prospects stays unset, so ann@ gets no copy while ina@ does. The
         // address list is used in addition to the chosen prospects, not in place of them.
         row.SetForward(1);
         row.SetForwardToInactiveProspects(1);
       },
       1, true,
       "prospects: ann@example.org (active) ina@example.org (inactive)\nactivity:\nblocked:\n"
       "outgoing: boss@example.com|R ina@example.org|R\ntrash: 0",
       "Forwarding the message to the subscribers.", ""},
      {"send the rule's message to its address list", std::string(kSender) + "Subject: Price please\n" + kPlainBody,
       {}, [](CRuleRecord& row) { row.SetSendMessage(1); }, 1, true,
       "prospects:\nactivity:\nblocked:\noutgoing: team@example.com|R\ntrash: 0", "", ""},
      {"mark for removal from the server", std::string(kSender) + "Subject: Price please\n" + kPlainBody, {},
       [](CRuleRecord& row) { row.SetRemoveFromServer(1); }, 1, true,
       "prospects:\nactivity:\nblocked:\noutgoing:\ntrash: 1",
       "Marking message \"Price please\" for removal from the server.", ""},
      {"mark a prospect inactive", std::string(kSender) + "Subject: Pause\n" + kPlainBody,
       {{"joe@example.org", false}},
       [](CRuleRecord& row) {
         // One flag turns the action on and the other gives the state to set, where 1 means
         // inactive.
         row.SetChangeSenderState(1);
         row.SetNewSenderState(1);
       },
       1, true, "prospects: joe@example.org (inactive)\nactivity:\nblocked:\noutgoing:\ntrash: 0",
       "Marking joe@example.org as inactive.", ""},
      {"change the state of a sender who is no prospect: nothing, no line",
       std::string(kSender) + "Subject: Pause\n" + kPlainBody, {},
       [](CRuleRecord& row) {
         // Joe is not on the list, so there is no row to change. The case also checks that the log
         // does not claim a change, by looking for "Marking joe".
         row.SetChangeSenderState(1);
         row.SetNewSenderState(0);
       },
       1, true, "prospects:\nactivity:\nblocked:\noutgoing:\ntrash: 0", "", "Marking joe"},
      {"block the sender twice: two rows", std::string(kSender) + "Subject: Spam\n" + kPlainBody, {},
       [](CRuleRecord& row) { row.SetAddSenderToBlocked(1); }, 2, true,
       "prospects:\nactivity:\nblocked: joe@example.org joe@example.org\noutgoing:\ntrash: 0", "", ""},
      {"stop flag: the actions run, then the rules stop", std::string(kSender) + "Subject: Price please\n" + kPlainBody,
       {},
       [](CRuleRecord& row) {
         // The stop flag takes effect after the rule's own actions: the message is marked for
         // removal, trash 1, and the run then returns false.
         row.SetStopProcessing(1);
         row.SetRemoveFromServer(1);
       },
       1, false, "prospects:\nactivity:\nblocked:\noutgoing:\ntrash: 1", "", ""},
      {"no From: no prospect change, no block, no reply; the removal mark still",
       std::string("Subject: Delivery report\n") + kPlainBody, {{"(none)", false}},
       [](CRuleRecord& row) {
         // The prospect whose address is the text "(none)" must stay as it is: with no sender,
         // neither the removal nor the state change may pick it. Of the flags set here, the
         // removal from the server is the one that needs no sender, hence trash 1.
         row.SetAddSenderToProspects(1);
         row.SetRemoveSenderFromProspects(1);
         row.SetChangeSenderState(1);
         row.SetNewSenderState(1);
         row.SetAddSenderToBlocked(1);
         row.SetReply(1);
         row.SetRemoveFromServer(1);
       },
       1, true, "prospects: (none) (active)\nactivity:\nblocked:\noutgoing:\ntrash: 1",
       "The message \"Delivery report\" has no sender address: blocking the sender is skipped.", "Adding"},
      {"automatic message: no reply, the other actions run",
       std::string(kSender) + "Subject: Newsletter\nPrecedence: bulk\n" + kPlainBody, {},
       [](CRuleRecord& row) {
         // The Precedence header holds back the reply alone. Blocking the sender still happens and
         // the run returns true.
         row.SetReply(1);
         row.SetAddSenderToBlocked(1);
       },
       1, true, "prospects:\nactivity:\nblocked: joe@example.org\noutgoing:\ntrash: 0",
       "it is an automatic message (Precedence bulk)", ""},
      {"forward whose plain-text form fails, stop flag off: nothing forwarded, the reply runs",
       std::string(kSender) + "Subject: Files\n" + kBinaryBody, {},
       [](CRuleRecord& row) {
         // The failed conversion ends the forward and not the rule: nothing goes to boss@, the
         // reply to joe@ is queued and the result is true.
         row.SetForward(1);
         row.SetConvertToPlainText(1);
         row.SetReply(1);
       },
       1, true, "prospects:\nactivity:\nblocked:\noutgoing: joe@example.org|Response Message\ntrash: 0",
       "The message cannot be converted to text/plain format.", ""},
      {"forward whose plain-text form fails, stop flag on: the later actions do not run",
       std::string(kSender) + "Subject: Files\n" + kBinaryBody, {},
       [](CRuleRecord& row) {
         // The same failure with the stop flag set ends the rule at the forward, so the reply is
         // missing from the queue. This differs from the plain stop case, where the rule's actions
         // run before the stop.
         row.SetForward(1);
         row.SetConvertToPlainText(1);
         row.SetStopProcessing(1);
         row.SetReply(1);
       },
       1, false, "prospects:\nactivity:\nblocked:\noutgoing:\ntrash: 0",
       "The message cannot be converted to text/plain format.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comes before the prospects and the rule, because both are written to the list that this call
    // creates.
    StartCase();
    for (const auto& [email, inactive] : c.prospects) AddProspect(*list_, email, inactive);
    CRule rule = MakeFullRule(c.rule);
    for (int run = 0; run < c.runs; ++run) {
      // Parsed anew for each run, since the actions leave marks such as the source hint on the
      // received message and a second run should not start with them.
      CMessage received;
      received.Parse(c.received);
      int abortFlag = 0;
      EXPECT_EQ(Run(received, rule, abortFlag), c.result);
      // Nobody else holds the prospects in these cases, so a raised flag would mean that an action
      // gave up for no reason.
      EXPECT_EQ(abortFlag, 0);
    }
    // Read once after the last run, so a case with two runs states their summed effects.
    EXPECT_EQ(Effects(*list_), c.effects);
    const std::string log = LogText();
    if (!c.logged.empty()) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // The guard is needed here: an empty text is found at position 0 of any log, so searching for
    // it would fail each case that leaves the field empty.
    if (!c.notLogged.empty()) {
      EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log;
    }
  }
}

// Follows one new prospect from the message into its row: name, custom value, follow-up time and
// stored headers.
TEST_F(RuleActionsTest, NewProspectTakesCustomValuesFollowUpTimeAndTheHeaderBlock) {
  // The column's name is what ties it to a data field: the value of "Company" goes to column 3
  // because of this line.
  list_->GetMemberCustomFields()->SetFieldName(3, "Company");
  CMessage received;
  received.Parse(std::string(kSender) + "Subject: Price please\n" + kPlainBody);
  CRule rule = MakeRule("Add Lead Rule", [](CRuleRecord& row) { row.SetAddSenderToProspects(1); });
  // Called directly rather than through Run, so that the field below can be set between the
  // sender's fields and the actions.
  SetSenderDataFieldsOf(received, *list_);
  // What a parse field of the rule set from the body.
  SetLiteralDataField("Company", "Acme $(Email)", false);
  // Taken before the run so that the stored time can be checked between two clock readings,
  // without depending on how long the run takes.
  const std::time_t before = std::time(nullptr);
  int abortFlag = 0;
  ASSERT_TRUE(RunRuleActions(received, rule, *list_, queue_, trash_, abortFlag));

  std::unique_ptr<CMembers> members = list_->GetMembers();
  ASSERT_EQ(members->GetCount(), 1);
  CMember member = members->GetAt(0);
  EXPECT_EQ(member.GetFullName(), "Joe Public");
  // The value is stored as it was set: "$(Email)" in it stays text and is not replaced by the
  // sender's address.
  EXPECT_EQ(member.GetCustomFieldValue(3), "Acme $(Email)");
  // Column 0 was given no name here, so no data field fills it.
  EXPECT_EQ(member.GetCustomFieldValue(0), "");
  EXPECT_GE(member.GetLastFollowUpTime(), before);
  EXPECT_LE(member.GetLastFollowUpTime(), std::time(nullptr));
  EXPECT_EQ(member.GetSourceMessage(), received.GetHeaderText());
}

// Runs a rule that removes the sender from a different list than its own, first with a GUID that
// matches no list, then twice with the right one, the second time with nothing left to remove.
TEST_F(RuleActionsTest, RemovalFromAnotherAutoresponder) {
  std::unique_ptr<CMailingList> other = NewList("Newsletter");
  AddProspect(*other, "joe@example.org");
  AddProspect(*other, "ann@example.org");
  const std::string otherGuid = other->GetGuid();
  CMessage received;
  received.Parse(std::string(kSender) + "Subject: Order\n" + kPlainBody);
  int abortFlag = 0;

  // Missing autoresponder: the warning, and the actions go on.
  CRule missing = MakeRule("Opt-in", [](CRuleRecord& row) {
    row.SetOptOutElsewhere(1);
    row.SetOptOutListGuid("{00000000-0000-0000-0000-000000000000}");
    // Set so that the trash count shows whether the rule went on after the opt-out that could not
    // be made.
    row.SetRemoveFromServer(1);
  });
  EXPECT_TRUE(Run(received, missing, abortFlag));
  EXPECT_NE(LogText().find("Opt-in for \"Price list\" -> cannot opt-out \"joe@example.org\" from another "
                           "autoresponder: it does not exist."),
            std::string::npos);
  EXPECT_EQ(Queued(trash_).size(), 1u);

  CRule optIn = MakeRule("Opt-in", [&](CRuleRecord& row) {
    row.SetOptOutElsewhere(1);
    row.SetOptOutListGuid(otherGuid);
  });
  EXPECT_TRUE(Run(received, optIn, abortFlag));
  EXPECT_TRUE(Run(received, optIn, abortFlag));  // no longer there: no line, no change
  EXPECT_EQ(abortFlag, 0);
  const std::string effects = Effects(*other);
  // Cut before the blocked part: prospects and activity belong to the list that is passed in,
  // while the trash folder still holds the message that the first rule marked.
  EXPECT_EQ(effects.substr(0, effects.find("\nblocked:")),
            "prospects: ann@example.org (active)\nactivity: joe@example.org|Opt-in|1");
  const std::string log = LogText();
  const std::string line = "Removing \"joe@example.org\" from the prospects list of autoresponder \"Newsletter\".";
  EXPECT_NE(log.find(line), std::string::npos);
  // Searches again from one character past the first hit, so it passes when the line is there
  // exactly once. The check above is needed with it, as a log without the line would pass this one
  // too.
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}

// First sends one forward with every override of its own while the received headers ask for other
// recipients, then tries To overrides whose value comes from the received message.
TEST_F(RuleActionsTest, ForwardIgnoresWhatTheReceivedMessageAsksForAndKeepsOverridesToTheirAddresses) {
  CRule rule = MakeRule("Forward Unhandled", [](CRuleRecord& row) {
    row.SetForward(1);
    row.SetOverrideSubject(1);
    row.SetSubjectTemplate("Fwd: $(Original-Subject)");
    row.SetOverrideReturnPath(1);
    row.SetReturnPath("returns@example.com");
    row.SetAddFooter(1);
    row.SetSignMessage(1);
  });
  rule.GetForwardAddresses().push_back("boss@example.com");
  // The footer is itself a message and needs headers to parse; what reaches the copy is its body,
  // as the plain-text check below shows.
  rule.GetFooter().Parse("From: x@example.com\nContent-Type: text/plain\n\n-- The price list\n");
  // Signed after the Subject override, so the store's mark stays on the subject sent.
  SetSentMessageSigner([](CMessage& message) { message.SetSubject(message.GetSubject() + " [7]"); });
  CMessage received;
  // The unwanted addresses occur in these headers and nowhere in the rule, so a plain search of
  // the queued file finds any that got through. For the same reason the word "copy" must stay out
  // of the subject, body and footer.
  received.Parse(std::string(kSender) + "To: sales@example.com\nCC: copy@example.net\nCC: copy2@example.net\n"
                 "X-Vek-To-Override: victim@example.net\nX-Vek-Sender-Override: bounce@example.net\n"
                 "Auto-Submitted: no\nSubject: Price please\n" + kPlainBody);
  int abortFlag = 0;
  ASSERT_TRUE(Run(received, rule, abortFlag));
  // The marks of action 3 stay on the received message.
  EXPECT_EQ(received.GetHeader(kSourceHintHeader), "Forward Unhandled");
  // The origin is recorded as the GUID of the list that ran the rule, not as its name.
  EXPECT_EQ(received.GetHeader(kOriginListIdHeader), list_->GetGuid());

  const std::string forwarded = OnlyQueued();
  CMessage copy;
  copy.Parse(forwarded);
  EXPECT_EQ(copy.GetTo(), "boss@example.com");
  // Built in two steps: the template turns "Price please" into "Fwd: Price please", then the
  // signer adds " [7]".
  EXPECT_EQ(copy.GetSubject(), "Fwd: Price please [7]");
  EXPECT_EQ(copy.GetHeader("X-List-Name"), "Price list");
  EXPECT_EQ(copy.GetHeader(kSourceHintHeader), "Forward Unhandled");
  EXPECT_EQ(copy.GetHeader(kSenderOverrideHeader), "returns@example.com");
  // Received mail sent on by a machine: no other autoresponder should answer it.
  EXPECT_EQ(copy.GetHeader("Auto-Submitted"), "auto-generated");
  EXPECT_EQ(forwarded.find("Auto-Submitted: no"), std::string::npos);
  EXPECT_EQ(TrimText(copy.GetPlainText()), "Please send the price list.\n-- The price list");
  for (const char* gone : {"CC", "X-Vek-Recipient-Override", "X-Vek-To-Override"})
    EXPECT_EQ(copy.GetHeader(gone), "") << gone;
  EXPECT_EQ(forwarded.find("victim@"), std::string::npos);
  EXPECT_EQ(forwarded.find("copy"), std::string::npos);
  EXPECT_EQ(forwarded.find("bounce@example.net"), std::string::npos);
  // The signer was installed by a free function, not on the rule, so it has to be taken out before
  // the cases below.
  SetSentMessageSigner(nullptr);

  // An override whose data field, filled from the received message, names more addresses
  // than the rule's text, or an unsafe one: nothing is forwarded.
  const struct {
    // What the data field $(Friend) holds. The rule's text names one recipient, so a value with a
    // comma and a second address, or with a line break that would start a Bcc header, must be
    // refused.
    const char* value;
    bool forwarded;
  } overrides[] = {
      {"one@example.net", true},
      {"one@example.net, two@example.net", false},
      {"one@example.net>\r\nBcc: two@example.net", false},
  };
  for (const auto& item : overrides) {
    SCOPED_TRACE(item.value);
    StartCase();
    CRule toOverride = MakeRule("To sender's friend", [](CRuleRecord& row) {
      row.SetForward(1);
      row.SetOverrideTo(1);
      row.SetToOverride("$(Friend)");
    });
    toOverride.GetForwardAddresses().push_back("boss@example.com");
    CMessage message;
    message.Parse(std::string(kSender) + "Subject: Tell a friend\n" + kPlainBody);
    SetSenderDataFieldsOf(message, *list_);
    SetLiteralDataField("Friend", item.value, false);
    // A refused forward still returns true: the rule gives up this copy, and the rules after it
    // may go on.
    EXPECT_TRUE(RunRuleActions(message, toOverride, *list_, queue_, trash_, abortFlag));
    if (item.forwarded) {
      CMessage queued;
      queued.Parse(OnlyQueued());
      EXPECT_EQ(queued.GetTo(), "one@example.net");
      // The override changes the To that is shown, while the address from the rule's list is kept
      // in this header, so both can be checked on the same copy.
      EXPECT_EQ(queued.GetHeader("X-Vek-Recipient-Override"), "boss@example.com");
    } else {
      EXPECT_TRUE(Queued().empty());
      EXPECT_NE(LogText().find("is not forwarded because its To override"), std::string::npos);
    }
  }
}

// The message goes to prospects and not to the sender, so its fields must come from the prospect's
// row. Joe, who sent the mail, is on no list here.
TEST_F(RuleActionsTest, RuleMessageToProspectsCarriesEachProspectsCustomValues) {
  list_->GetMemberCustomFields()->SetFieldName(0, "Company");
  {
    std::unique_ptr<CMembers> members = list_->GetMembers();
    members->GetAt(members->Add("ann@example.org", "Ann Lee")).SetCustomFieldValue(0, "Acme");
    CMember inactive = members->GetAt(members->Add("ina@example.org", "Ina"));
    // A different value from Ann's, so a mix-up of rows would show as "For Initech" in the
    // subject.
    inactive.SetCustomFieldValue(0, "Initech");
    inactive.SetInactive(true);
  }
  CRule rule = MakeRule("Announce", [](CRuleRecord& row) {
    row.SetSendMessage(1);
    // With no send addresses on the rule and the inactive prospects not asked for, Ann's copy is
    // the one expected.
    row.SetSendToActiveProspects(1);
  });
  rule.GetSendMessageTemplate().Parse(
      "From: sales@example.com\nSubject: For $(Company)\nContent-Type: text/plain\n\nHello $(First-Name).\n");
  CMessage received;
  received.Parse(std::string(kSender) + "Subject: Go\n" + kPlainBody);
  int abortFlag = 0;
  ASSERT_TRUE(Run(received, rule, abortFlag));
  CMessage copy;
  copy.Parse(OnlyQueued());
  EXPECT_EQ(copy.GetToEmail(), "ann@example.org");
  EXPECT_EQ(copy.GetSubject(), "For Acme");
  EXPECT_EQ(copy.GetHeader(kSourceHintHeader), "Announce");
  EXPECT_NE(LogText().find("Sending the message to subscribers."), std::string::npos);
}

// Checks that placeholders are filled in the rule's subject, header and footer but left alone in
// whatever the sender wrote, with one recipient from the address list and one prospect.
TEST_F(RuleActionsTest, ForwardSendsTheReceivedTextAsItStandsAndPersonalisesTheRulesOwnText) {
  list_->GetMemberCustomFields()->SetFieldName(0, "Company");
  {
    std::unique_ptr<CMembers> members = list_->GetMembers();
    members->GetAt(members->Add("ann@example.org", "Ann Lee")).SetCustomFieldValue(0, "Acme");
  }
  CRule rule = MakeRule("Forward Unhandled", [](CRuleRecord& row) {
    row.SetForward(1);
    row.SetForwardToActiveProspects(1);
    row.SetOverrideSubject(1);
    // The received subject itself contains "$(Secret)". It must come through as text while the
    // template's own is filled, giving "Fwd: Cost $(Secret) for s3cret".
    row.SetSubjectTemplate("Fwd: $(Original-Subject) for $(Secret)");
    row.SetAddFooter(1);
    row.SetAddHeader(1);
  });
  rule.GetForwardAddresses().push_back("boss@example.com");
  rule.GetHeader().Parse("From: x@example.com\nContent-Type: text/plain\n\nTo $(Email):\n");
  rule.GetFooter().Parse("From: x@example.com\nContent-Type: text/plain\n\n-- $(Secret) $(Company)\n");
  CMessage received;
  // Puts placeholders in the sender's name, subject and body, and a doubled dollar sign as well,
  // which must not be reduced to one.
  received.Parse("From: \"Joe $(Secret)\" <joe@example.org>\nSubject: Cost $(Secret)\n"
                 "Content-Type: text/plain\n\nRun echo $(date) for $(Secret), $$(x).\n");
  SetSenderDataFieldsOf(received, *list_);
  // A field of the user's own, which only the rule's text may name.
  SetDataField("Secret", "s3cret", false);
  int abortFlag = 0;
  ASSERT_TRUE(RunRuleActions(received, rule, *list_, queue_, trash_, abortFlag));
  // Keyed by recipient because the order of the queue files says nothing about which copy is
  // which.
  std::map<std::string, std::string> bodies;
  for (const auto& file : Queued()) {
    CMessage copy;
    copy.Parse(ReadText(file));
    EXPECT_EQ(copy.GetSubject(), "Fwd: Cost $(Secret) for s3cret");
    EXPECT_EQ(copy.GetFrom(), "\"Joe $(Secret)\" <joe@example.org>");
    // The trim also removes what is left at the end of the footer when $(Company) is empty, as for
    // boss@, who is no prospect: "-- s3cret" there, "-- s3cret Acme" for Ann.
    bodies[copy.GetToEmail()] = TrimText(copy.GetPlainText());
  }
  // The header and footer for each copy's own recipient; the sender's text untouched.
  EXPECT_EQ(bodies, (std::map<std::string, std::string>{
                        {"boss@example.com", "To boss@example.com:\nRun echo $(date) for $(Secret), $$(x).\n-- s3cret"},
                        {"ann@example.org",
                         "To ann@example.org:\nRun echo $(date) for $(Secret), $$(x).\n-- s3cret Acme"}}));
}

// Takes about 15 seconds: the add waits 10 and the remove 5 for the held mutex.
TEST_F(RuleActionsTest, ProspectsHeldByAnotherThreadAbortTheMessage) {
  // Already a prospect, so the removal has something to take away and his staying active shows
  // that it did not happen.
  AddProspect(*list_, "joe@example.org");
  CMessage received;
  received.Parse(std::string(kSender) + "Subject: Price please\n" + kPlainBody);
  CRule add = MakeFullRule([](CRuleRecord& row) {
    row.SetAddSenderToProspects(1);
    row.SetReply(1);
  });
  CRule remove = MakeFullRule([](CRuleRecord& row) {
    row.SetRemoveSenderFromProspects(1);
    row.SetAddSenderToBlocked(1);
  });
  {
    // Kept in a scope of its own, so that the mutex is free again before the effects are read.
    ProspectMutexHolder holder;
    int abortFlag = 0;
    // The add gives up: no activity row, no reply, and the rules stop.
    EXPECT_FALSE(Run(received, add, abortFlag));
    EXPECT_EQ(abortFlag, 1);
    // The remove gives up too, but the later actions still run.
    abortFlag = 0;
    // The return value and the flag are separate answers: true says that the rules may go on,
    // while the flag says that a prospect change was not made. The flag was set back to 0, so the
    // 1 below comes from this run.
    EXPECT_TRUE(Run(received, remove, abortFlag));
    EXPECT_EQ(abortFlag, 1);
  }
  // Sums up both runs: the block comes from the remove rule, and the empty queue shows that the
  // add rule stopped before its reply.
  EXPECT_EQ(Effects(*list_),
            "prospects: joe@example.org (active)\nactivity:\nblocked: joe@example.org\noutgoing:\ntrash: 0");
  // Nothing was added, and the log does not say otherwise.
  EXPECT_EQ(LogText().find("to the prospects list."), std::string::npos) << LogText();
}

}  // namespace
}  // namespace actions_test
