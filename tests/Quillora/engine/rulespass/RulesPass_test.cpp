// The rules step over real tables, real inbox, outbox and trash folders and the real
// conditions, actions, loop test and bounce library: what is committed, what stays in the
// inbox, the rule walk with its go-to names, published messages, failures of one message,
// and outside headers that try to steer the engine.
#include "Quillora/engine/rulespass/RulesPass.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/rulespass/AccountGroups.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/engine/rulesets/RuleNames.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/AccountInfo.h"
#include "tests/Quillora/engine/actions/ActionsTestSupport.h"
#include "tests/Quillora/engine/pass/WithoutPermissionOverride.h"

namespace actions_test {
namespace {

constexpr const char* kPriceRequest =
    "From: \"Joe Public\" <joe@example.org>\nTo: info@example.com\nSubject: Price list please\n"
    "Content-Type: text/plain\n\nPlease send it.\n";
constexpr const char* kUserUnknown =
    "From: MAILER-DAEMON@mx.example.net\nTo: info@example.com\nSubject: Undelivered Mail Returned to Sender\n"
    "Content-Type: text/plain\n\nThis is the mail system at host mx.example.net.\n\n"
    "<bob@example.org>: 550 5.1.1 user unknown\n";

class RulesPassTest : public ActionsTest {
 protected:
  void SetUp() override {
    // The pass serves every live autoresponder of the process-wide table: only this test's.
    CMailingLists& lists = GetMailingLists();
    for (int row = 0; row < lists.GetCount(); ++row) {
      CMailingList list = lists.GetAt(row);
      if (!list.IsDeleted()) list.Delete();
    }
    ActionsTest::SetUp();
    SetServerStopRequested(false);
    Activate(*list_);
  }
  void TearDown() override {
    SetServerStopRequested(false);
    ActionsTest::TearDown();
  }

  // Enabled, complete, reading info@pop.example.com.
  static void Activate(CMailingList& list, bool sharedInbox = false) {
    list.SetPop3Server("pop.example.com");
    list.SetPop3Login("info");
    list.SetInboxShared(sharedInbox);
    list.SetEnabled(true);
    list.SetComplete(true);
  }

  // A rule saved with everything the configure steps give it, as the pass will load it.
  void AddRule(CMailingList& list, const std::string& name, const std::function<void(CRuleRecord&)>& row,
               const std::function<void(CRule&)>& lists = {}) {
    std::unique_ptr<CRules> rules = list.GetRules();
    CRuleRecord record = rules->GetAt(rules->AddRuleRecord());
    record.SetName(name);
    row(record);
    CRule rule;
    rule.LoadFrom(record);
    if (lists) lists(rule);
    rule.SaveAllTo(record);
  }
  // A parse field with an invalid source: every message that reaches the rule fails.
  static void BreakParseFields(CRule& rule) {
    CParseField broken;
    broken.Name = "X";
    broken.Source = 7;
    rule.GetParseFields().push_back(broken);
  }
  static void ReplyWith(CRule& rule) {
    rule.GetReplyMessage().Parse("From: info@example.com\nSubject: Prices\nContent-Type: text/plain\n\nPrices.\n");
  }

  // A message as the receive step stores it: its two prefix lines first.
  // As the download stores it: the line naming who owes the message its answer first.
  void DeliverOwned(const std::string& owners, const std::string& text) {
    Deliver(text, "X-Vek-Answer-By: " + owners + "\n");
  }
  void Deliver(const std::string& text, const std::string& ownersLine = {}) {
    CMessage message;
    const std::string number = std::to_string(++delivered_);
    // Each delivery is a message of its own, as mail on a server always is (its own
    // Message-ID): the same text twice would be one message answered once.
    message.Parse(ownersLine + "X-Vek-Msg-ID: " + number + "\nX-Vek-Pop3MessageNumber: " + number +
                  "\nMessage-ID: <" + number + "@sender.example>\n" + text);
    QueueMessage(message, InboxFolder());
  }

  std::string InboxFolder() const { return GetInboxFolder(*list_); }
  std::string TrashFolder() const { return InboxFolder() + "/.Trash"; }

  bool Pass() {
    std::vector<CAccountInfo> in;
    std::vector<CAccountInfo> out;
    GetInAccounts(GetMailingLists(), in);
    GetOutAccounts(GetMailingLists(), out);
    return ApplyRules(GetMailingLists(), in, out);
  }

  // Inbox messages, the recipients of what went to the outbox, trash copies.
  std::string Folders(CMailingList& list) const {
    std::string text = "inbox: " + std::to_string(InboxCount()) + "\noutbox:";
    std::vector<std::string> recipients;
    for (const auto& file : Queued(GetOutboxFolder(list))) {
      CMessage queued;
      queued.LoadFromFile(file.string());
      recipients.push_back(queued.GetToEmail());
    }
    std::sort(recipients.begin(), recipients.end());
    for (const std::string& to : recipients) text += " " + to;
    return text + "\ntrash: " + std::to_string(Queued(TrashFolder()).size());
  }
  // Messages waiting in the inbox's batches; the ".Trash" inside it does not count.
  size_t InboxCount() const {
    size_t count = 0;
    for (const auto& file : Queued(InboxFolder()))
      if (file.parent_path().parent_path().filename() != ".Trash") ++count;
    return count;
  }
  static int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  static bool TempFoldersEmpty() {
    const std::string base = GetRulesPassTempFolder();
    return !std::filesystem::exists(base) || std::filesystem::is_empty(base);
  }

  int delivered_ = 0;
};

TEST_F(RulesPassTest, AMatchedMessageIsCommittedAndAnUnmatchedOneDeleted) {
  AddRule(*list_, "Auto-Reply Rule", [](CRuleRecord& row) {
    row.SetSubjectCondition(1);
    row.SetReply(1);
    row.SetRemoveFromServer(1);
  }, [](CRule& rule) {
    rule.GetSubjectWords().push_back("price");
    ReplyWith(rule);
  });
  Deliver(kPriceRequest);
  Deliver("From: ann@example.org\nSubject: Hello\nContent-Type: text/plain\n\nHi.\n");
  // Left by a pass that ended half-way: the temporary folders live in the data folder,
  // beside the mail, and the next pass starts them empty.
  const std::filesystem::path stale = std::filesystem::path(GetRulesPassTempFolder()) / "stale";
  ASSERT_EQ(GetRulesPassTempFolder().rfind(GetAppDataFolder(), 0), 0u);
  std::filesystem::create_directories(stale);
  std::ofstream(stale / "1.eml") << "Subject: half-made reply\n\n";

  EXPECT_TRUE(Pass());
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: joe@example.org\ntrash: 1");
  EXPECT_TRUE(TempFoldersEmpty());
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Processing messages in the inbox folder of account \"pop.example.com\""), 1) << log;
  EXPECT_EQ(CountOf(log, "matched the rule \"Auto-Reply Rule\" of the autoresponder \"Price list\""), 1) << log;
  EXPECT_EQ(CountOf(log, "didn't match the rule \"Auto-Reply Rule\""), 1) << log;

  // Nothing left: the next pass has nothing to say about this mailbox.
  EXPECT_TRUE(Pass());
  EXPECT_EQ(CountOf(LogText(), "Processing messages in the inbox folder"), 1);
}

TEST_F(RulesPassTest, GoToNamesJumpOnlyForwardAndDisabledRulesDoNotJump) {
  auto next = [](const char* name, bool enabled = true) {
    return [name, enabled](CRuleRecord& row) {
      row.SetNextRuleName(name);
      row.SetEnabled(enabled ? 1 : 0);
    };
  };
  AddRule(*list_, "R0", next("R2"));
  // Skipped by R0's jump: its parse field, whose source is invalid, would fail the message.
  AddRule(*list_, "R1", next(""), BreakParseFields);
  AddRule(*list_, "R2", next("R0"));          // an earlier rule: on to R3
  AddRule(*list_, "R3", next("R3"));          // itself: on to R4
  AddRule(*list_, "R4", next("R6", false));   // disabled: matched, but no jump
  AddRule(*list_, "R5", next("nobody"));      // no such rule: on to R6
  AddRule(*list_, "R6", next(""));
  Deliver(kPriceRequest);

  EXPECT_TRUE(Pass());
  const std::string log = LogText();
  for (const char* rule : {"R0", "R2", "R3", "R4", "R5", "R6"})
    EXPECT_EQ(CountOf(log, std::string("matched the rule \"") + rule + "\""), 1) << rule << "\n" << log;
  EXPECT_EQ(CountOf(log, "the rule \"R1\""), 0) << log;
  EXPECT_EQ(CountOf(log, "An error has occurred"), 0) << log;
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox:\ntrash: 0");
}

// A prospect added or removed by an action is seen by the prospect tests of the rules
// after it, on the same message.
TEST_F(RulesPassTest, ProspectTestsAfterAnActionSeeTheProspectItAddedOrRemoved) {
  auto fromActiveProspect = [](CRuleRecord& row) { row.SetFromActiveProspect(1); };
  auto testsFrom = [](CRule& rule) { rule.SetFromCondition(1); };
  AddRule(*list_, "before", fromActiveProspect, testsFrom);
  AddRule(*list_, "add", [](CRuleRecord& row) { row.SetAddSenderToProspects(1); });
  AddRule(*list_, "after adding", fromActiveProspect, testsFrom);
  AddRule(*list_, "remove", [](CRuleRecord& row) { row.SetRemoveSenderFromProspects(1); });
  AddRule(*list_, "after removing", fromActiveProspect, testsFrom);
  Deliver(kPriceRequest);

  EXPECT_TRUE(Pass());
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "didn't match the rule \"before\""), 1) << log;
  EXPECT_EQ(CountOf(log, "matched the rule \"add\""), 1) << log;
  EXPECT_EQ(CountOf(log, " matched the rule \"after adding\""), 1) << log;
  EXPECT_EQ(CountOf(log, " matched the rule \"remove\""), 1) << log;
  EXPECT_EQ(CountOf(log, "didn't match the rule \"after removing\""), 1) << log;
}

TEST_F(RulesPassTest, AStopActionEndsOnlyItsAutoresponderAndEachGetsItsOwnResults) {
  Activate(*list_, true);
  std::unique_ptr<CMailingList> second = NewList("Second");
  Activate(*second, true);
  AddRule(*list_, "Stop here", [](CRuleRecord& row) { row.SetStopProcessing(1); });
  AddRule(*list_, "Never reached", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  AddRule(*second, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  Deliver(kPriceRequest);

  EXPECT_TRUE(Pass());
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Stopping rules for this message"), 1) << log;
  EXPECT_EQ(CountOf(log, "\"Never reached\""), 0) << log;
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox:\ntrash: 0");
  EXPECT_EQ(Folders(*second), "inbox: 0\noutbox: joe@example.org\ntrash: 0");
}

// The clean-up deletes a message by the UID at the top of any one copy: each message
// marked by all the autoresponders of its mailbox leaves one copy in the trash.
TEST_F(RulesPassTest, AMessageThatEveryAutoresponderMarksForRemovalLeavesOneCopyInTheTrash) {
  std::unique_ptr<CMailingList> second = NewList("Second");
  std::unique_ptr<CMailingList> third = NewList("Third");
  // A mailbox of this test's own: what its trash keeps concerns no other test.
  for (CMailingList* list : {list_.get(), second.get(), third.get()}) {
    Activate(*list, true);
    list->SetPop3Login("removals");
  }
  AddRule(*list_, "Remove", [](CRuleRecord& row) { row.SetRemoveFromServer(1); });
  AddRule(*second, "Answer and remove", [](CRuleRecord& row) {
    row.SetReply(1);
    row.SetRemoveFromServer(1);
  }, ReplyWith);
  AddRule(*third, "Remove", [](CRuleRecord& row) { row.SetRemoveFromServer(1); });
  Deliver(kPriceRequest);
  Deliver("From: ann@example.org\nSubject: Hello\nContent-Type: text/plain\n\nHi.\n");

  EXPECT_TRUE(Pass());
  EXPECT_EQ(CountOf(LogText(), "matched the rule \"Remove\""), 4);
  EXPECT_EQ(Folders(*second), "inbox: 0\noutbox: ann@example.org joe@example.org\ntrash: 2");
  std::set<std::string> uids;
  for (const auto& file : Queued(TrashFolder())) {
    CMessage copy;
    copy.LoadFromFile(file.string());
    uids.insert(copy.GetHeader("X-Vek-Msg-ID"));
  }
  EXPECT_EQ(uids, (std::set<std::string>{"1", "2"}));
}

TEST_F(RulesPassTest, ReturnedMailSkipsTheRulesOfABounceHandlerOnly) {
  Activate(*list_, true);
  list_->SetBounceHandling(true);
  list_->SetBounceHandlingOptions(BOUNCE_CANNOT_DELIVER);
  AddProspect(*list_, "bob@example.org");
  AddRule(*list_, kRemoveFromServerRule, [](CRuleRecord& row) { row.SetRemoveFromServer(1); });
  std::unique_ptr<CMailingList> second = NewList("Second");
  Activate(*second, true);
  AddRule(*second, "Everything", [](CRuleRecord& row) { row.SetAddSenderToProspects(1); });
  Deliver(kUserUnknown);

  EXPECT_TRUE(Pass());
  EXPECT_EQ(CountOf(LogText(), "matched the rule \"" + std::string(kRemoveFromServerRule) + "\""), 0);
  EXPECT_EQ(Effects(*list_).substr(0, Effects(*list_).find('\n')), "prospects:");
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox:\ntrash: 1");
  // The second autoresponder has no bounce handling: its rule saw the report.
  EXPECT_EQ(Effects(*second).substr(0, Effects(*second).find('\n')), "prospects: MAILER-DAEMON@mx.example.net (active)");
}

TEST_F(RulesPassTest, ALoopingMessageIsRedirectedAndMarkedTwiceButGetsNoRules) {
  list_->SetRedirectLoops(true);
  list_->SetRedirectAddress("admin@example.com");
  list_->SetRemoveLoops(true);
  // Leave copies off: the handled message goes from the server a second time.
  AddRule(*list_, kRemoveFromServerRule, [](CRuleRecord& row) { row.SetRemoveFromServer(1); });
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  DeliverOwned(list_->GetGuid(), std::string("X-Loop: elsewhere\nCC: copy@example.net\n") + kPriceRequest);

  EXPECT_TRUE(Pass());
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: admin@example.com\ntrash: 2");
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "seems to be causing a loop"), 1) << log;
  EXPECT_EQ(CountOf(log, "Redirecting the message to admin@example.com."), 1) << log;
  EXPECT_EQ(CountOf(log, "Marking the message that is causing the loop for removal from the POP3 server."), 1) << log;
  EXPECT_EQ(CountOf(log, "\"Answer\""), 0) << log;
  const auto redirected = Queued(GetOutboxFolder(*list_));
  ASSERT_EQ(redirected.size(), 1u);
  CMessage sent;
  sent.LoadFromFile(redirected.front().string());
  EXPECT_EQ(sent.GetCC(), "");
  // The program's own line of who owes the message its answer stays at home.
  EXPECT_EQ(sent.GetHeader("X-Vek-Answer-By"), "");
}

TEST_F(RulesPassTest, PublishedMessagesReachActiveProspectsOrTheOneAddressed) {
  AddProspect(*list_, "active@example.org");
  AddProspect(*list_, "inactive@example.org", true);
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  CMessage news;
  news.Parse("From: info@example.com\nTo: someone@example.net\nSubject: News\nContent-Type: text/plain\n\nNews.\n");
  const CMessage original(news);
  SubmitMessageToList(*list_, news);
  EXPECT_EQ(news.GetTo(), "");
  SubmitTestMessageToList("inactive@example.org", *list_, original);
  EXPECT_EQ(original.GetTo(), "someone@example.net");

  EXPECT_TRUE(Pass());
  // The broadcast to the active one, the test copy to the inactive one, no rule's reply.
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: active@example.org inactive@example.org\ntrash: 0");
  EXPECT_EQ(CountOf(LogText(), "\"Answer\""), 0);
}

// A published message comes from the program, never from the outside: the rules of the
// mailbox, where another autoresponder answers everything, never take it (they would mail
// the program itself). Published to an autoresponder that reads the mailbox but is not
// served now, or that reads another mailbox since the pass began, or as a copy for an
// address that a prospects page may still add, it waits in the inbox, one WARNING line
// per pass telling why, and goes once its autoresponder can take it. Published where
// nobody can ever get it, it leaves the inbox unsent, named.
TEST_F(RulesPassTest, APublishedMessageThatNoAutoresponderTakesNowWaitsOrIsDroppedButNeverMeetsTheRules) {
  const std::string dropped = "; it is removed from the inbox, and nothing is sent.";
  struct Case {
    const char* what;
    const char* to;  // "" for every active prospect
    std::function<void(CMailingList&)> before;  // after it was published, before the pass
    std::string logged;
    std::function<void(CMailingList&)> after;   // when it waited: what lets it go
  };
  auto waits = [](const std::string& reason) {
    return "1 published message(s) in the inbox folder of account \"pop.example.com\" wait for a later pass, and "
           "nothing is sent for them now: the autoresponder \"News\" " + reason + " (1).";
  };
  std::unique_ptr<ProspectMutexHolder> page;
  const Case cases[] = {
      {"not saved yet", "active@example.org", [](CMailingList& list) { list.SetComplete(false); },
       waits("is not saved yet"), [](CMailingList& list) { list.SetComplete(true); }},
      {"switched off", "", [](CMailingList& list) { list.SetEnabled(false); }, waits("is disabled"),
       [](CMailingList& list) { list.SetEnabled(true); }},
      {"outside its send window", "",
       [](CMailingList& list) {
         list.SetSendWindow(true);
         list.SetSendWindowDays(0);
       },
       waits("is outside its send window now"), [](CMailingList& list) { list.SetSendWindow(false); }},
      {"an address that the open prospects page may add", "new@example.org",
       [&page](CMailingList&) { page = std::make_unique<ProspectMutexHolder>(); },
       waits("has no prospect new@example.org yet, and a prospects page is open"),
       [&page](CMailingList& list) {
         AddProspect(list, "new@example.org");
         page.reset();
       }},
      {"deleted", "", [](CMailingList& list) { list.Delete(); }, "", {}},
      // Changed while the pass ran: the next pass's hand-on gives it to that mailbox.
      {"reading another mailbox now", "", [](CMailingList& list) { list.SetPop3Login("news"); },
       waits("reads another mailbox now, whose inbox folder the next pass gives the message to"),
       [](CMailingList& list) { list.SetPop3Login("info"); }},
      {"an address that is no prospect", "gone@example.org", {},
       "The message \"News\" was published to gone@example.org, who is not a prospect of the autoresponder "
       "\"News\"" + dropped, {}},
  };
  Activate(*list_, true);
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  const std::string inbox = InboxFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(GetEventLogPath());
    std::unique_ptr<CMailingList> news = NewList("News");
    Activate(*news, true);
    AddProspect(*news, "active@example.org");
    const std::string guid = news->GetGuid();
    CMessage message;
    message.Parse("From: info@example.com\nSubject: News\nContent-Type: text/plain\n\nNews.\n");
    if (*c.to == '\0')
      SubmitMessageToList(*news, message);
    else
      SubmitTestMessageToList(c.to, *news, message);
    if (c.before) c.before(*news);
    std::string logged = c.logged;
    if (logged.empty())
      logged = "The message \"News\" was published to the autoresponder " + guid + ", which no longer exists" + dropped;

    EXPECT_TRUE(Pass());
    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, logged), 1) << log;
    EXPECT_EQ(CountOf(log, "\"Answer\""), 0) << log;
    EXPECT_EQ(Folders(*list_), std::string("inbox: ") + (c.after ? "1" : "0") + "\noutbox:\ntrash: 0");
    EXPECT_EQ(Queued(GetOutboxFolder(*news)).size(), 0u);
    if (c.after) {
      // It waits untouched, told again by the next pass, and goes once it can.
      EXPECT_TRUE(Pass());
      EXPECT_EQ(CountOf(LogText(), logged), 2);
      c.after(*news);
      EXPECT_TRUE(Pass());
      EXPECT_EQ(CountOf(LogText(), logged), 2);
      EXPECT_EQ(CountOf(LogText(), "\"Answer\""), 0);
      EXPECT_EQ(Folders(*news), "inbox: 0\noutbox: " + std::string(*c.to == '\0' ? "active@example.org" : c.to) +
                                    "\ntrash: 0");
    }
    EXPECT_EQ(InboxFolder(), inbox);
    std::filesystem::remove_all(GetOutboxFolder(*news));
    if (!news->IsDeleted()) news->Delete();
  }
}

TEST_F(RulesPassTest, DownloadedMailCannotPublishItselfToTheProspects) {
  AddProspect(*list_, "active@example.org");
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  // Marked like a broadcast of this autoresponder, with an empty To, but downloaded.
  Deliver("X-Vek-Direct-Msg-List-Guid: " + list_->GetGuid() + "\nTo: \n" +
          "From: \"Joe Public\" <joe@example.org>\nSubject: Free offer\nContent-Type: text/plain\n\nBuy.\n");

  EXPECT_TRUE(Pass());
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: joe@example.org\ntrash: 0");
}

// The GUID of another letter case, which names the same autoresponder.
std::string OtherCase(std::string guid) {
  const std::string lower = ToLowerAscii(guid);
  if (lower != guid) return lower;
  for (char& c : guid) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return guid;
}

// A published message names its autoresponder by the GUID in any letter case, as the
// hand-on of inbox folders reads it: one that the hand-on gave to this mailbox is sent,
// not dropped as published to an autoresponder that no longer exists.
TEST_F(RulesPassTest, APublishedMessageNamesItsAutoresponderInAnyLetterCase) {
  AddProspect(*list_, "active@example.org");
  CMessage news;
  news.Parse("From: info@example.com\nSubject: News\nContent-Type: text/plain\n\nNews.\n");
  news.SetHeader(kListGuidHeader, OtherCase(list_->GetGuid()));
  QueueMessage(news, InboxFolder());

  EXPECT_TRUE(Pass());
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: active@example.org\ntrash: 0") << LogText();
  EXPECT_EQ(CountOf(LogText(), "no longer exists"), 0) << LogText();
}

// A downloaded message is answered only by the autoresponders that its answer-by line (in
// front of the UID line) names, in any letter case; the same field that a sender writes
// into the message means nothing. A message whose autoresponder is not served now waits,
// told in a WARNING, and is answered once it is; one whose autoresponders are all gone
// leaves unanswered.
TEST_F(RulesPassTest, AHandedOnCopyIsAnsweredOnlyByTheAutorespondersItsLineNames) {
  Activate(*list_, true);
  std::unique_ptr<CMailingList> second = NewList("Second");
  Activate(*second, true);
  std::unique_ptr<CMailingList> gone = NewList("Gone");
  const std::string goneGuid = gone->GetGuid();
  gone->Delete();
  for (CMailingList* list : {list_.get(), second.get()})
    AddRule(*list, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  const std::string secondGuid = second->GetGuid();
  const auto handedOn = [&](const std::string& guids) {
    CMessage message;
    const std::string number = std::to_string(++delivered_);
    message.Parse("X-Vek-Answer-By: " + guids + "\nX-Vek-Msg-ID: " + number + "\nX-Vek-Pop3MessageNumber: " +
                  number + "\nMessage-ID: <" + number + "@sender.example>\n" + kPriceRequest);
    QueueMessage(message, InboxFolder());
  };
  const auto answeredBy = [&] {
    std::string names;
    if (!Queued(GetOutboxFolder(*list_)).empty()) names += "first ";
    if (!Queued(GetOutboxFolder(*second)).empty()) names += "second";
    std::filesystem::remove_all(GetOutboxFolder(*list_));
    std::filesystem::remove_all(GetOutboxFolder(*second));
    return names;
  };

  handedOn(OtherCase(secondGuid));
  EXPECT_TRUE(Pass());
  EXPECT_EQ(answeredBy(), "second");
  EXPECT_EQ(InboxCount(), 0u);

  Deliver("X-Vek-Answer-By: " + secondGuid + "\n" + kPriceRequest);
  EXPECT_TRUE(Pass());
  EXPECT_EQ(answeredBy(), "first second");

  const std::string waits =
      "1 downloaded message(s) in the inbox folder of account \"pop.example.com\" wait for a later pass, and nothing "
      "is sent for them now: the autoresponder \"Second\" is disabled (1).";
  second->SetEnabled(false);
  handedOn(goneGuid + ", " + secondGuid);
  EXPECT_TRUE(Pass());
  EXPECT_EQ(answeredBy(), "");
  EXPECT_EQ(InboxCount(), 1u);
  EXPECT_EQ(CountOf(LogText(), waits), 1) << LogText();
  second->SetEnabled(true);
  EXPECT_TRUE(Pass());
  EXPECT_EQ(answeredBy(), "second");
  EXPECT_EQ(InboxCount(), 0u);

  handedOn(goneGuid);
  EXPECT_TRUE(Pass());
  EXPECT_EQ(answeredBy(), "");
  EXPECT_EQ(InboxCount(), 0u);
  EXPECT_EQ(CountOf(LogText(), "is owed an answer only by autoresponders that no longer exist; it leaves the inbox "
                               "unanswered."),
            1)
      << LogText();
}

// Another program takes a message's file away while the step works through the inbox:
// nothing can be done for that message, but one WARNING names it (its sender would
// otherwise wait for an answer that never comes, without a word), the pass is no failure,
// and the other messages are answered. Gone between the listing and the look (a link to
// nothing stands for it there), or between the look and the load.
TEST_F(RulesPassTest, AMessageRemovedBeforeTheStepReadItIsNamedInAWarning) {
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  Deliver(kPriceRequest);
  const std::filesystem::path batch = Queued(InboxFolder()).at(0).parent_path();
  const std::filesystem::path listed = batch / "removed.eml";
  std::filesystem::create_symlink(batch / "nowhere.eml", listed);
  const auto warnings = [](const std::filesystem::path& path) {
    return CountOf(LogText(), "The message \"" + path.string() +
                                  "\" was removed by another program before the rules step could read it: it is "
                                  "not processed, and a received message is neither answered nor deleted from the "
                                  "server.");
  };

  EXPECT_TRUE(Pass());
  EXPECT_EQ(warnings(listed), 1) << LogText();
  EXPECT_EQ(CountOf(LogText(), "[WARNING]"), 1) << LogText();
  EXPECT_EQ(CountOf(LogText(), "[ERROR]"), 0) << LogText();
  std::filesystem::remove(listed);
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: joe@example.org\ntrash: 0");

  std::vector<CAccountInfo> in;
  std::vector<CAccountInfo> out;
  GetInAccounts(GetMailingLists(), in);
  GetOutAccounts(GetMailingLists(), out);
  std::vector<AccountGroup> groups;
  ASSERT_TRUE(BuildAccountGroups(GetMailingLists(), in, out, groups));
  CRulesStaging staging(GetRulesPassTempFolder(), InboxFolder());
  CPublishedWaits waits;
  const std::filesystem::path read = batch / "read.eml";
  EXPECT_EQ(ProcessInboxMessage(read.string(), GetMailingLists(), groups.at(0), staging, waits),
            InboxMessageOutcome::Kept);
  EXPECT_EQ(warnings(read), 1) << LogText();
  EXPECT_EQ(CountOf(LogText(), "[WARNING]"), 2) << LogText();
  EXPECT_EQ(CountOf(LogText(), "[ERROR]"), 0) << LogText();
}

// A batch folder of the inbox that the program cannot list (another user's) hides its
// messages: the step says so in an ERROR that names it, and answers them once it can.
TEST_F(RulesPassTest, ABatchFolderThatCannotBeListedIsNamedAndItsMessagesWait) {
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  Deliver(kPriceRequest);
  const std::filesystem::path batch = Queued(InboxFolder()).at(0).parent_path();
  ASSERT_TRUE(pass_world::MakeUnreadable(batch));
  {
    pass_world::WithoutPermissionOverride ordinaryUser;
    if (!pass_world::CannotRead(batch / ".")) GTEST_SKIP() << "the folder stays readable to this process";
    EXPECT_TRUE(Pass());
  }
  EXPECT_EQ(CountOf(LogText(), "cannot be seen: Error reading file \"" + batch.string() + "\": "), 1) << LogText();
  EXPECT_EQ(CountOf(LogText(), "[ERROR]"), 1) << LogText();
  EXPECT_EQ(Folders(*list_), "inbox: 1\noutbox:\ntrash: 0");

  ASSERT_TRUE(pass_world::MakeReadable(batch));
  std::filesystem::permissions(batch, std::filesystem::perms::owner_all);
  EXPECT_TRUE(Pass());
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: joe@example.org\ntrash: 0");
  EXPECT_EQ(CountOf(LogText(), "[ERROR]"), 1) << LogText();
}

TEST_F(RulesPassTest, AFailingMessageIsLoggedAndDeletedOrKeptAsSet) {
  // An invalid parse-field source fails every message that reaches the rule.
  AddRule(*list_, "Broken", [](CRuleRecord&) {}, BreakParseFields);
  for (const int deleteOnFailure : {0, 1}) {
    std::filesystem::remove(GetEventLogPath());
    WriteIntSetting(deleteOnFailure, "Service", "DeleteOnApplyFailure");
    Deliver(kPriceRequest);
    EXPECT_TRUE(Pass());
    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, "An error has occurred while processing message \""), 1)
        << log;
    EXPECT_EQ(CountOf(log, "Deleting the message from inbox."), deleteOnFailure) << log;
    EXPECT_EQ(InboxCount(), deleteOnFailure != 0 ? 0u : 1u) << deleteOnFailure;
    EXPECT_TRUE(TempFoldersEmpty());
    if (deleteOnFailure == 0) DeleteFolderTree(InboxFolder());
  }
}

TEST_F(RulesPassTest, AnyFailureOfOneMessageIsLoggedAndTheMessageDeleted) {
  // The signing of the reply stands for any part that fails with something other than
  // the program's own exceptions: a library, the memory, the file system.
  const struct {
    const char* name;
    std::function<void(CMessage&)> signer;
    const char* logged;
  } cases[] = {
      {"a standard exception", [](CMessage&) { throw std::runtime_error("No space left on device"); },
       "No space left on device"},
      {"anything else", [](CMessage&) { throw 42; }, "An unknown exception occurred."},
  };
  list_->SetLoopProtection(8);
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(GetEventLogPath());
    SetSentMessageSigner(c.signer);
    Deliver(kPriceRequest);
    Deliver(kPriceRequest);
    const bool passed = Pass();
    SetSentMessageSigner({});
    EXPECT_TRUE(passed);
    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, std::string("\": ") + c.logged), 2) << log;
    EXPECT_EQ(CountOf(log, "Deleting the message from inbox."), 2) << log;
    EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox:\ntrash: 0");
    EXPECT_TRUE(TempFoldersEmpty());
  }
}

// A table that the worker holds and another thread has changed.
class ChangedTable : public IValidation {
 public:
  ChangedTable() { RegisterValidation(this); }
  ~ChangedTable() override { UnregisterValidation(this); }
  void Reload() override {}
};

TEST_F(RulesPassTest, AFailureWhileTheTablesChangeEndsThePassAndDeletesNothing) {
  AddRule(*list_, "Broken", [](CRuleRecord&) {}, BreakParseFields);
  WriteIntSetting(1, "Service", "DeleteOnApplyFailure");
  Deliver(kPriceRequest);
  Deliver(kPriceRequest);
  std::vector<CAccountInfo> in;
  std::vector<CAccountInfo> out;
  GetInAccounts(GetMailingLists(), in);
  GetOutAccounts(GetMailingLists(), out);

  bool raised = false;
  std::thread([&] {
    RegisterWorkerThread();
    ChangedTable table;
    std::thread([&] { table.Invalidate(); }).join();
    try {
      ApplyRules(GetMailingLists(), in, out);
    } catch (const CException&) {
      raised = true;
    }
  }).join();
  EXPECT_TRUE(raised);
  // Nothing is known to be wrong with the messages: both wait for the next pass.
  EXPECT_EQ(InboxCount(), 2u);
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "An error has occurred"), 0) << log;
  EXPECT_EQ(CountOf(log, "Deleting the message"), 0) << log;
  EXPECT_TRUE(TempFoldersEmpty());
}

TEST_F(RulesPassTest, ARuleWithABrokenPatternIsSkippedWithOneLinePerPass) {
  AddRule(*list_, "Bad parse field", [](CRuleRecord& row) { row.SetReply(1); }, [](CRule& rule) {
    CParseField field;
    field.Name = "X";
    field.Expression = "(unclosed";
    rule.GetParseFields().push_back(field);
    ReplyWith(rule);
  });
  AddRule(*list_, "Bad word", [](CRuleRecord& row) {
    row.SetSubjectCondition(1);
    row.SetSubjectRegex(1);
    row.SetReply(1);
  }, [](CRule& rule) {
    rule.GetSubjectWords().push_back("[unclosed");
    ReplyWith(rule);
  });
  AddRule(*list_, "Sound", [](CRuleRecord& row) { row.SetAddSenderToProspects(1); });
  for (int pass = 1; pass <= 2; ++pass) {
    Deliver(kPriceRequest);
    Deliver(kPriceRequest);
    EXPECT_TRUE(Pass());
    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, "\"Bad parse field\""), pass) << log;
    EXPECT_EQ(CountOf(log, "An error has occurred"), 0) << log;
    EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox:\ntrash: 0");
  }
  EXPECT_EQ(Effects(*list_).substr(0, Effects(*list_).find('\n')), "prospects: joe@example.org (active)");
}

TEST_F(RulesPassTest, AnAutoresponderWithoutASendingAccountLeavesItsMailWaiting) {
  // Its results would have nowhere to go, and a mailbox nobody serves must not count its
  // messages as processed. A missing account is reported here; an account without a
  // folder (a damaged row) by the send step, so each pass says it once.
  const struct {
    const char* name;
    bool accountMissing;
    int warnings;
  } cases[] = {
      {"no outgoing account", true, 1},
      {"an outgoing account without a folder", false, 0},
  };
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  Deliver(kPriceRequest);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(GetEventLogPath());
    std::vector<CAccountInfo> in;
    std::vector<CAccountInfo> out;
    GetInAccounts(GetMailingLists(), in);
    GetOutAccounts(GetMailingLists(), out);
    if (c.accountMissing) out.clear();
    for (CAccountInfo& account : out) account.AccountFolder.clear();

    EXPECT_TRUE(ApplyRules(GetMailingLists(), in, out));
    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, "An error has occurred"), 0) << log;
    EXPECT_EQ(CountOf(log, "has no sending account"), c.warnings) << log;
    EXPECT_EQ(Folders(*list_), "inbox: 1\noutbox:\ntrash: 0");
    EXPECT_TRUE(TempFoldersEmpty());
  }
}

TEST_F(RulesPassTest, AStopRequestOrHeldProspectsLeaveTheMessageInTheInbox) {
  AddRule(*list_, "Remove and answer", [](CRuleRecord& row) {
    row.SetRemoveSenderFromProspects(1);
    row.SetReply(1);
  }, ReplyWith);
  Deliver(kPriceRequest);

  SetServerStopRequested(true);
  EXPECT_FALSE(Pass());
  SetServerStopRequested(false);
  EXPECT_EQ(Folders(*list_), "inbox: 1\noutbox:\ntrash: 0");

  {
    ProspectMutexHolder holder;
    EXPECT_TRUE(Pass());
  }
  // The reply made before the removal timed out is thrown away with its temporary folder.
  EXPECT_EQ(Folders(*list_), "inbox: 1\noutbox:\ntrash: 0");
  EXPECT_TRUE(TempFoldersEmpty());

  EXPECT_TRUE(Pass());
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: joe@example.org\ntrash: 0");
}

// Live prospects with their state and values, and live activity rows.
std::string ProspectState(CMailingList& list) {
  std::string text;
  std::unique_ptr<CMembers> members = list.GetMembers();
  for (int i = 0; i < members->GetCount(); ++i) {
    CMember member = members->GetAt(i);
    if (!member.IsDeleted())
      text += member.GetEmail() + (member.IsInactive() ? " inactive " : " active ") + member.GetNotes() + "|" +
              member.GetCustomFieldValue(3) + "|" + member.GetLastFollowUpId() + "\n";
  }
  std::unique_ptr<CActivityLog> log = list.GetActivityLog();
  for (int i = 0; i < log->GetCount(); ++i) {
    CActivityRecord row = log->GetAt(i);
    if (!row.IsDeleted()) text += "activity " + row.GetAddress() + "|" + row.GetSource() + "|" + std::to_string(row.GetKind()) + "\n";
  }
  return text;
}

// A message's prospect changes commit with its mail: when the message ends without its
// commit (a failure, a stop), the prospects of every autoresponder it touched are as they
// were before it, and the message runs again against them.
TEST_F(RulesPassTest, AMessageThatIsNotCommittedLeavesTheProspectsAsTheyWere) {
  std::unique_ptr<CMailingList> other = NewList("Old course");
  {
    std::unique_ptr<CMembers> members = other->GetMembers();
    CMember joe = members->GetAt(members->Add("joe@example.org", "Joe Public"));
    joe.SetNotes("since 2019");
    joe.SetCustomFieldValue(3, "blue");
    joe.SetLastFollowUpId("{lesson-4}");
  }
  AddProspect(*list_, "ann@example.org");
  list_->SetLoopProtection(8);  // the reply is signed: the signer stands for the failure
  const std::string otherGuid = other->GetGuid();
  AddRule(*list_, "Join", [&](CRuleRecord& row) {
    row.SetAddSenderToProspects(1);
    row.SetChangeSenderState(1);
    row.SetNewSenderState(1);
    row.SetOptOutElsewhere(1);
    row.SetOptOutListGuid(otherGuid);
  });
  AddRule(*list_, "Answer", [](CRuleRecord& row) { row.SetReply(1); }, ReplyWith);
  const std::string before = ProspectState(*list_) + "--\n" + ProspectState(*other);
  WriteIntSetting(0, "Service", "DeleteOnApplyFailure");

  const struct {
    const char* what;
    std::function<void(CMessage&)> signer;
    bool passResult;
  } cases[] = {
      {"a failure after the changes", [](CMessage&) { throw std::runtime_error("No space left on device"); }, true},
      {"a stop after the changes", [](CMessage&) { SetServerStopRequested(true); }, false},
  };
  Deliver(kPriceRequest);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetSentMessageSigner(c.signer);
    const bool passed = Pass();
    SetSentMessageSigner({});
    SetServerStopRequested(false);
    EXPECT_EQ(passed, c.passResult);
    EXPECT_EQ(ProspectState(*list_) + "--\n" + ProspectState(*other), before);
    EXPECT_EQ(Folders(*list_), "inbox: 1\noutbox:\ntrash: 0");
  }
  // Committed at last: the changes stand, once.
  EXPECT_TRUE(Pass());
  EXPECT_EQ(ProspectState(*list_) + "--\n" + ProspectState(*other),
            "ann@example.org active ||\njoe@example.org inactive ||\nactivity joe@example.org|Join|0\n--\n"
            "activity joe@example.org|Join|1\n");
  EXPECT_EQ(Folders(*list_), "inbox: 0\noutbox: joe@example.org\ntrash: 0");
  EXPECT_FALSE(std::filesystem::exists(InboxFolder() + "/.Committing") &&
               !std::filesystem::is_empty(InboxFolder() + "/.Committing"));
}

}  // namespace
}  // namespace actions_test
