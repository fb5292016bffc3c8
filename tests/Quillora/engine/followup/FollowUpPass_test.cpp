// The follow-up step over real autoresponder, prospect and follow-up tables: which
// prospects are due, what they get, what is recorded on them, and the whole road to a
// server (postfix's smtp-sink on loopback) through the send step.
#include "Quillora/engine/followup/FollowUpPass.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/engine/send/SendPass.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/Shared/SendDaemon/MailPeers.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

namespace fs = std::filesystem;

// Follow-up times are Unix times in seconds, while intervals are given in hours.
constexpr int64_t kHour = 3600;

// A file that does not exist reads as an empty text, so counting in a log that has not been
// written yet gives 0.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The autoresponder table lives as long as the process, so lists of earlier tests are still there
// when a pass runs. Each test therefore looks at its own list, and those that depend on which
// prospect is walked first switch the others off.
class FollowUpPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(GetSettingsFilePath());
    // The counts of log lines start from an empty log in every test.
    fs::remove(GetEventLogPath());
    SetServerStopRequested(false);
    SetSentMessageSigner(nullptr);
  }
  // Clears the stop even when a test ends early, so that it cannot cut short the passes of the
  // next one.
  void TearDown() override { SetServerStopRequested(false); }

  // A sequential autoresponder with one follow-up per name and interval (hours), each
  // saying which it is, with the prospect's first name, company and the list's name.
  static CMailingList NewSequential(const std::string& name, const std::vector<std::pair<std::string, int>>& series) {
    CMailingList list = GetMailingLists().GetAt(GetMailingLists().Add());
    list.SetName(name);
    // A simple autoresponder sends no follow-ups, so this has to be off for a series to run.
    list.SetSimple(false);
    // The name of custom field 0 is what makes its value available as $(Company) in the messages.
    list.GetMemberCustomFields()->SetFieldName(0, "Company");
    std::unique_ptr<CFollowUps> table = list.GetFollowUps();
    CFollowUpsInMem items(*table);
    for (const auto& [followUp, hours] : series) {
      items.emplace_back();
      items.back().SetName(followUp);
      items.back().SetIntervalHours(hours);
      // $(Stale) is no field of the prospect or the list. It must come out empty, and anything
      // between its brackets is a value left over from elsewhere.
      items.back().GetMessage().Parse("From: auto@example.com\nSubject: " + followUp +
                                      " for $(First-Name)\nContent-Type: text/plain\n\n"
                                      "Hello $(First-Name) at [$(Company)] from $(List-Name). Stale: [$(Stale)]\n");
    }
    // The follow-ups are built in memory and reach the table only here. IdOf, which reads the
    // table, can be used after this.
    items.Save();
    return list;
  }
  static int CountInLog(const std::string& needle) {
    const std::string log = ReadText(GetEventLogPath());
    int count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }
  static std::string IdOf(CMailingList& list, int row) { return list.GetFollowUps()->GetAt(row).GetIdentifier(); }

  // An empty lastId means that the prospect has had no follow-up yet. The returned member stays
  // tied to its row: tests keep it and read from it what a later pass has recorded.
  static CMember AddProspect(CMailingList& list, const std::string& email, const std::string& name,
                             const std::string& lastId, int64_t lastTime) {
    std::unique_ptr<CMembers> members = list.GetMembers();
    CMember member = members->GetAt(members->Add(email, name));
    member.SetLastFollowUpId(lastId);
    member.SetLastFollowUpTime(lastTime);
    return member;
  }

  // "To | Subject | Source hint | body" of every message queued for the autoresponder.
  static std::vector<std::string> Queued(CMailingList& list) {
    std::vector<std::string> messages;
    const std::string folder = GetOutboxFolder(list);
    // No folder name, or a folder that was never created, means that nothing is queued. This is
    // the normal result for an autoresponder that may not send.
    if (folder.empty() || !fs::exists(folder)) return messages;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".eml") continue;
      CMessage message;
      message.LoadFromFile(entry.path().string());
      messages.push_back(message.GetTo() + " | " + message.GetSubject() + " | " +
                         message.GetHeader(kSourceHintHeader) + " | " + TrimText(message.GetPlainText()));
    }
    // A directory is walked in no particular order, so the lines are sorted to make them
    // comparable.
    std::sort(messages.begin(), messages.end());
    return messages;
  }
};

TEST_F(FollowUpPassTest, ProspectsMoveForwardOneFollowUpWhenWholeHoursReachTheInterval) {
  // An interval runs from the time of the follow-up received last, not from the start of the
  // series: whoever got B needs 48 hours from then to get C.
  CMailingList list = NewSequential("Course", {{"A", 0}, {"B", 24}, {"C", 48}});
  const int64_t now = std::time(nullptr);
  // Only whole hours count. 23 hours and 59 minutes are 23 hours and short of B's 24, while
  // exactly 24 hours are enough. A last time in the future gives a negative wait and is not due.
  // The last follow-up of the series, the word STOP and an identifier that matches no row all
  // leave the prospect where it is, however long ago its last time was.
  struct Case {
    const char* email;
    std::string lastId;
    int64_t lastTime;
    bool inactive;
    std::string expectedId;  // after the pass
  } const cases[] = {
      {"new@example.org", "", now, false, IdOf(list, 0)},
      {"early@example.org", IdOf(list, 0), now - 23 * kHour - 59 * 60, false, IdOf(list, 0)},
      {"due-b@example.org", IdOf(list, 0), now - 24 * kHour, false, IdOf(list, 1)},
      {"due-c@example.org", IdOf(list, 1), now - 48 * kHour, false, IdOf(list, 2)},
      {"done@example.org", IdOf(list, 2), 0, false, IdOf(list, 2)},
      {"stopped@example.org", "STOP", 0, false, "STOP"},
      {"gone@example.org", "{00000000-0000-0000-0000-000000000001}", 0, false,
       "{00000000-0000-0000-0000-000000000001}"},
      {"inactive@example.org", "", 0, true, ""},
      {"future@example.org", IdOf(list, 0), now + 30 * kHour, false, IdOf(list, 0)},
  };
  std::vector<CMember> members;
  for (const Case& c : cases) {
    members.push_back(AddProspect(list, c.email, "", c.lastId, c.lastTime));
    members.back().SetInactive(c.inactive);
  }

  ASSERT_TRUE(FollowUp(GetMailingLists()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(members[i].GetLastFollowUpId(), cases[i].expectedId) << cases[i].email;
    // Only prospects that moved on get a new time, so the check is limited to those whose
    // identifier was expected to change.
    if (cases[i].expectedId != cases[i].lastId) {
      EXPECT_GE(members[i].GetLastFollowUpTime(), now) << cases[i].email;
    }
  }
  // The prospects have no name, hence the two spaces after "Hello". The lines stand in sorted
  // order, as Queued returns them.
  EXPECT_EQ(Queued(list), (std::vector<std::string>{
                              "due-b@example.org | B for | Follow-up: B | Hello  at [] from Course. Stale: []",
                              "due-c@example.org | C for | Follow-up: C | Hello  at [] from Course. Stale: []",
                              "new@example.org | A for | Follow-up: A | Hello  at [] from Course. Stale: []",
                          }));

  // At once again: the new prospect's B is a day away, everyone else is where they were.
  ASSERT_TRUE(FollowUp(GetMailingLists()));
  // Still the three messages of the first pass. Their recipients now count from a moment ago, and
  // the next follow-ups need 24 or 48 hours.
  EXPECT_EQ(Queued(list).size(), 3u);
}

TEST_F(FollowUpPassTest, EachFollowUpSeesItsOwnProspectAndNothingLeftOver) {
  CMailingList list = NewSequential("Fields", {{"Only", 0}});
  // The value itself looks like a data field. It has to arrive as written, because values put into
  // a message are not expanded a second time.
  AddProspect(list, "ann@example.org", "Ann Lee", "", 0).SetCustomFieldValue(0, "Acme $(List-Name)");
  // Bob has no company, so his brackets must stay empty: neither Ann's value nor the one set below
  // may show up.
  AddProspect(list, "bob@example.org", "Bob Ray", "", 0);
  // What the rules pass left in the table.
  SetDataField("Stale", "left over", false);
  SetDataField("Company", "Rules Inc", false);

  ASSERT_TRUE(FollowUp(GetMailingLists()));
  EXPECT_EQ(Queued(list),
            (std::vector<std::string>{
                "\"Ann Lee\" <ann@example.org> | Only for Ann | Follow-up: Only | "
                "Hello Ann at [Acme $(List-Name)] from Fields. Stale: []",
                "\"Bob Ray\" <bob@example.org> | Only for Bob | Follow-up: Only | Hello Bob at [] from Fields. Stale: []",
            }));
  EXPECT_EQ(GetDataField("Stale"), "left over") << "the table is back as it was";
  // The log quotes the subject as the follow-up holds it, with the data field not yet replaced.
  EXPECT_EQ(CountInLog("Following up ann@example.org with message \"Only for $(First-Name)\"."), 1);
}

// A prospect of an autoresponder whose change is not committed waits, whatever the letter
// case of its address; the same address elsewhere and the other prospects go on as usual,
// and the prospect gets its follow-up once its change stands.
TEST_F(FollowUpPassTest, AProspectWhoseChangeIsNotCommittedWaitsForItsFollowUp) {
  CMailingList course = NewSequential("Course", {{"First", 0}});
  // The same series under another autoresponder, so that the same address can be due in both.
  CMailingList other = NewSequential("Other", {{"First", 0}});
  CMember waiting = AddProspect(course, "Ann@Example.org", "", "", 0);
  CMember bob = AddProspect(course, "bob@example.org", "", "", 0);
  CMember elsewhere = AddProspect(other, "ann@example.org", "", "", 0);
  CProspectSet uncommitted;
  // An entry is a pair of autoresponder and address. The letter case differs from the stored
  // address on purpose.
  uncommitted.Add(course.GetGuid(), "ann@EXAMPLE.org");

  ASSERT_TRUE(FollowUp(GetMailingLists(), uncommitted));
  EXPECT_EQ(waiting.GetLastFollowUpId(), "");
  EXPECT_EQ(bob.GetLastFollowUpId(), IdOf(course, 0));
  EXPECT_EQ(elsewhere.GetLastFollowUpId(), IdOf(other, 0));
  // The one message is Bob's.
  EXPECT_EQ(Queued(course).size(), 1u);

  ASSERT_TRUE(FollowUp(GetMailingLists()));
  EXPECT_EQ(waiting.GetLastFollowUpId(), IdOf(course, 0));
  // Ann's message joins Bob's. Bob gets no second one, as the series has a single follow-up.
  EXPECT_EQ(Queued(course).size(), 2u);
}

TEST_F(FollowUpPassTest, AutorespondersThatMayNotFollowUpSendNothing) {
  // Each change is made to an autoresponder that has a prospect due at once, so the change alone
  // is what keeps the message back.
  struct Case {
    const char* what;
    void (*change)(CMailingList&);
  } const cases[] = {
      {"simple", [](CMailingList& l) { l.SetSimple(true); }},
      {"disabled", [](CMailingList& l) { l.SetEnabled(false); }},
      {"still being created", [](CMailingList& l) { l.SetComplete(false); }},
      {"outside its send window",
       [](CMailingList& l) {
         // A send window with no day in it is never open, whatever the time at which the test
         // runs.
         l.SetSendWindow(true);
         l.SetSendWindowDays(0);
       }},
      {"every follow-up deleted", [](CMailingList& l) { l.GetFollowUps()->Delete(0); }},
      {"no sending-account folder", [](CMailingList& l) { l.SetString(13, "not a guid"); }},
      {"deleted", [](CMailingList& l) { l.Delete(); }},
  };
  for (const Case& c : cases) {
    // The lists of earlier cases stay in the table with their changes, so they send nothing in the
    // later passes either.
    CMailingList list = NewSequential(c.what, {{"First", 0}});
    CMember member = AddProspect(list, "due@example.org", "", "", 0);
    c.change(list);
    // Having nothing to send is no failure: the step still reports that it ran to its end.
    ASSERT_TRUE(FollowUp(GetMailingLists())) << c.what;
    EXPECT_EQ(member.GetLastFollowUpId(), "") << c.what;
    EXPECT_TRUE(Queued(list).empty()) << c.what;
  }
}

TEST_F(FollowUpPassTest, ANewProspectGetsTheFirstLiveFollowUpWhenRowZeroIsDeleted) {
  CMailingList list = NewSequential("Trimmed", {{"Removed", 0}, {"Kept", 0}});
  list.GetFollowUps()->Delete(0);
  CMember member = AddProspect(list, "new@example.org", "", "", 0);
  ASSERT_TRUE(FollowUp(GetMailingLists()));
  // Deleting row 0 does not renumber the rows, so the follow-up that was kept is still row 1.
  EXPECT_EQ(member.GetLastFollowUpId(), IdOf(list, 1));
  ASSERT_EQ(Queued(list).size(), 1u);
  EXPECT_NE(Queued(list)[0].find("Kept for"), std::string::npos);
}

TEST_F(FollowUpPassTest, FollowUpsAreSignedOnlyWhenTheLoopOptionsSaySo) {
  std::vector<std::string> signedFor;
  // The signer holds a reference to signedFor, so it has to be taken out again before that vector
  // goes out of scope.
  SetSentMessageSigner([&](CMessage& message) { signedFor.push_back(message.GetToEmail()); });
  CMailingList signing = NewSequential("Signing", {{"First", 0}});
  // The two lists differ only in the value 8, so that option is the one that has follow-ups
  // signed.
  signing.SetLoopProtection(1 | 2 | 8);
  AddProspect(signing, "signed@example.org", "", "", 0);
  CMailingList plain = NewSequential("Plain", {{"First", 0}});
  plain.SetLoopProtection(1 | 2);
  AddProspect(plain, "plain@example.org", "", "", 0);

  ASSERT_TRUE(FollowUp(GetMailingLists()));
  SetSentMessageSigner({});
  EXPECT_EQ(signedFor, (std::vector<std::string>{"signed@example.org"}));
  // Both messages are queued: without the option a follow-up goes out unsigned, it is not held
  // back.
  EXPECT_EQ(Queued(signing).size(), 1u);
  EXPECT_EQ(Queued(plain).size(), 1u);
}

TEST_F(FollowUpPassTest, AStopEndsTheStepAfterTheProspectInHand) {
  // The stop falls after the first prospect walked: earlier tests' autoresponders in this
  // process must not come first.
  for (int row = 0; row < GetMailingLists().GetCount(); ++row) GetMailingLists().GetAt(row).SetEnabled(false);
  CMailingList list = NewSequential("Stopping", {{"First", 0}});
  for (const char* email : {"one@example.org", "two@example.org", "three@example.org"})
    AddProspect(list, email, "", "", 0);
  // The stop is already set when the pass begins. The first prospect is still dealt with, because
  // the request is obeyed after a prospect and not before, and false tells the caller that the
  // step was cut short.
  SetServerStopRequested(true);
  EXPECT_FALSE(FollowUp(GetMailingLists()));
  SetServerStopRequested(false);
  EXPECT_EQ(Queued(list).size(), 1u);
}

TEST_F(FollowUpPassTest, AFollowUpThatCannotBeQueuedLeavesTheProspectWhereItWas) {
  for (int row = 0; row < GetMailingLists().GetCount(); ++row) GetMailingLists().GetAt(row).SetEnabled(false);
  // Two follow-ups that are both due at once: a prospect moved on by mistake would get Second in
  // the next pass and never see First.
  CMailingList list = NewSequential("Unqueued", {{"First", 0}, {"Second", 0}});
  // The odd time is there to be recognised: finding it again after the failure shows that nothing
  // was recorded.
  CMember member = AddProspect(list, "ann@example.org", "", "", 12345);
  // A file where the queue folder belongs: nothing can be queued there. That is a failure
  // of the program's own files, which ends the step with an error line.
  const fs::path outbox = GetOutboxFolder(list);
  fs::create_directories(outbox.parent_path());
  std::ofstream(outbox) << "in the way\n";

  // The result is still true, as false is the answer to a stop. The failure shows only in the log.
  EXPECT_TRUE(FollowUp(GetMailingLists()));
  EXPECT_EQ(CountInLog("An error occurred while following up: "), 1);
  EXPECT_EQ(member.GetLastFollowUpId(), "");
  EXPECT_EQ(member.GetLastFollowUpTime(), 12345);

  // The next pass, with the way clear, sends the follow-up that failed.
  fs::remove(outbox);
  ASSERT_TRUE(FollowUp(GetMailingLists()));
  EXPECT_EQ(member.GetLastFollowUpId(), IdOf(list, 0));
  ASSERT_EQ(Queued(list).size(), 1u);
  EXPECT_EQ(Queued(list)[0].rfind("ann@example.org | First for |", 0), 0u) << Queued(list)[0];
}

TEST_F(FollowUpPassTest, ABlockedProspectGetsNothingButMovesOnInItsSeries) {
  // With intervals of 0 every pass moves a prospect one step, so two passes go through the whole
  // series without waiting.
  CMailingList list = NewSequential("Blocking", {{"First", 0}, {"Second", 0}});
  CMember blocked = AddProspect(list, "blocked@example.org", "", "", 0);
  CMember open = AddProspect(list, "open@example.org", "", "", 0);
  {
    Engine::CBlockedAddresses addresses;
    addresses.Open().Add("blocked@example.org");
    addresses.Commit();
  }
  const int64_t before = std::time(nullptr);

  ASSERT_TRUE(FollowUp(GetMailingLists()));
  EXPECT_EQ(blocked.GetLastFollowUpId(), IdOf(list, 0));
  // A message withheld because of the block is recorded like one that was sent, time included, so
  // the prospect does not come up with the same follow-up in each pass.
  EXPECT_GE(blocked.GetLastFollowUpTime(), before);
  EXPECT_EQ(open.GetLastFollowUpId(), IdOf(list, 0));
  ASSERT_TRUE(FollowUp(GetMailingLists()));
  EXPECT_EQ(blocked.GetLastFollowUpId(), IdOf(list, 1));
  for (const std::string& queued : Queued(list)) EXPECT_EQ(queued.rfind("open@example.org | ", 0), 0u) << queued;
  // Both messages belong to the open prospect, one from each pass.
  EXPECT_EQ(Queued(list).size(), 2u);
  // One line for each withheld follow-up, hence two after two passes.
  EXPECT_EQ(CountInLog("to blocked@example.org because the recipient's email address is on the list of blocked "
                       "addresses."),
            2);
}

TEST_F(FollowUpPassTest, AFollowUpReachesTheServerAndIsRecordedAsSent) {
  mail_peers::SmtpSink sink({"-a"}, "followup");
  ASSERT_TRUE(sink.Ready());
  CMailingList list = NewSequential("Delivered", {{"Welcome", 0}});
  list.SetSmtpServer("127.0.0.1");
  // The test server listens on a port of its own choosing, so the port has to be in the settings
  // before anything is sent.
  WriteIntSetting(static_cast<int32_t>(sink.Port()), "Service", "SmtpPort");
  AddProspect(list, "ann@example.org", "Ann Lee", "", 0);
  SendDaemon::CSendDaemon daemon;
  ASSERT_TRUE(daemon.Initialize((test_home::Root() / "followup-daemon").string()));
  CAccountInfo account;
  // The account is read from the list after its server has been set, so that it carries the
  // address of the test server.
  GetOutAccountInfo(list, account);

  ASSERT_TRUE(FollowUp(GetMailingLists()));
  // FollowUp only puts the message into the queue; the send step takes it from there to the server
  // and reports one message sent.
  ASSERT_EQ(SendAll({account}, daemon), 1);

  ASSERT_EQ(sink.Dumps().size(), 1u) << sink.Log();
  const std::string delivered = ReadText(sink.Dumps()[0]);
  EXPECT_NE(delivered.find("Subject: Welcome for Ann"), std::string::npos);
  // The Message-ID is made up of hexadecimal digits, a dot, 32 more hexadecimal digits and the
  // domain of the From address. The line may end with or without a carriage return.
  EXPECT_TRUE(std::regex_search(delivered, std::regex(R"(\nMessage-ID: <[0-9a-f]+\.[0-9a-f]{32}@example\.com>\r?\n)")))
      << delivered;
  std::unique_ptr<CActivityLog> log = list.GetActivityLog();
  ASSERT_EQ(log->GetCount(), 1);
  EXPECT_EQ(log->GetAt(0).GetAddress(), "ann@example.org");
  // The activity log names as its source the same text that a queued follow-up carries in its
  // source hint header.
  EXPECT_EQ(log->GetAt(0).GetSource(), "Follow-up: Welcome");
  EXPECT_EQ(log->GetAt(0).GetKind(), ACTIVITY_MESSAGE_SENT);
}

}  // namespace
