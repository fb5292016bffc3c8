// Messages that the window publishes to an autoresponder (test copies, broadcasts) in
// whole processing passes against dovecot and postfix's smtp-sink on loopback, on a
// mailbox that another autoresponder shares and answers every message of. A published
// message is never answered by those rules, which would mail the program itself: it waits
// in the inbox while its autoresponder is not served, goes to its addressee only once it
// is, and leaves unsent when its autoresponder is gone. Received mail that brings the
// publishing mark along stays received mail.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"

namespace pass_world {
namespace {

constexpr const char* kAnswer =
    "From: \"Price Desk\" <info@example.com>\nSubject: Our prices\nContent-Type: text/plain\n\nPrices inside.\n";

class PublishedPassTest : public PassWorldTest {
 protected:
  void SetUp() override {
    PassWorldTest::SetUp();
    if (HasFatalFailure()) return;
    WriteIntSetting(2, "Execution", "DebugMode");
    // Shares the mailbox and answers whatever it takes.
    PassWorld::NewSimpleReplier("Prices", kAnswer);
  }

  // "recipient | subject" of everything that reached the relay, sorted.
  std::vector<std::string> Delivered() const {
    const std::regex to("(^|\n)To: [^\r\n]*?<?([^<>\\s]+@[^<>\\s]+)>?\r?\n");
    const std::regex subject("(^|\n)Subject: ([^\r\n]*)");
    std::vector<std::string> delivered;
    for (const fs::path& dump : world_->Sink().Dumps()) {
      const std::string message = ReadFile(dump);
      std::smatch address;
      std::smatch title;
      delivered.push_back((std::regex_search(message, address, to) ? address[2].str() : "(none)") + " | " +
                          (std::regex_search(message, title, subject) ? title[2].str() : "(none)"));
    }
    std::sort(delivered.begin(), delivered.end());
    return delivered;
  }
  // Messages waiting in the batches of the shared inbox (".Trash" and the like aside).
  static size_t Waiting() {
    const fs::path inbox = PassWorld::InAccount().AccountFolder;
    size_t count = 0;
    if (!fs::exists(inbox)) return 0;
    for (const auto& batch : fs::directory_iterator(inbox)) {
      if (!batch.is_directory() || batch.path().filename().string().front() == '.') continue;
      for (const auto& file : fs::directory_iterator(batch.path()))
        if (file.path().extension() == ".eml") ++count;
    }
    return count;
  }
  static std::string Log() { return ReadFile(GetEventLogPath()); }
  static CMessage Lesson(const std::string& subject) {
    CMessage message;
    message.Parse("From: course@example.com\nSubject: " + subject + "\nContent-Type: text/plain\n\nHello.\n");
    return message;
  }
};

// Follow-Up Messages, Test… on a new autoresponder whose window is still open: one test
// copy per follow-up, for a tester who is an inactive prospect (so that the follow-up step
// sends nothing of its own). In the same passes a received message carries the new
// autoresponder's mark from outside.
TEST_F(PublishedPassTest, TestCopiesForAnUnsavedAutoresponderWaitAndThenReachTheTesterOnly) {
  CMailingList course = PassWorld::NewAutoresponder(true, "Course");
  PassWorld::AddTwoLessons(course);
  course.SetComplete(false);
  {
    std::unique_ptr<CMembers> members = course.GetMembers();
    members->GetAt(members->Add("tester@example.org", "Tess Tester")).SetInactive(true);
  }
  for (const char* subject : {"Lesson 1", "Lesson 2"})
    SubmitTestMessageToList("tester@example.org", course, Lesson(subject));
  world_->Pop().Deliver("1", IncomingMessage("joe@example.org", "Free offer", "Buy.\n",
                                             "X-Vek-Direct-Msg-List-Guid: " + course.GetGuid() + "\n"));
  const std::string waits =
      "2 published message(s) in the inbox folder of account \"127.0.0.1\" wait for a later pass, and nothing is "
      "sent for them now: the autoresponder \"Course\" is not saved yet (2).";

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << Log();
  // The received one got its answer, marked or not; nothing answered the test copies.
  EXPECT_EQ(Delivered(), std::vector<std::string>{"joe@example.org | Our prices"}) << Log();
  EXPECT_EQ(Waiting(), 2u);
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
  EXPECT_EQ(CountInLog(waits), 1) << Log();
  EXPECT_EQ(CountInLog("matched the rule \"Auto-Reply Rule\" of the autoresponder \"Prices\""), 1) << Log();

  // Still not saved: they wait on, told once again.
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << Log();
  EXPECT_EQ(Delivered().size(), 1u) << Log();
  EXPECT_EQ(Waiting(), 2u);
  EXPECT_EQ(CountInLog(waits), 2) << Log();

  // OK on the window: the next pass sends both copies to the tester, and nothing else.
  course.SetComplete(true);
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << Log();
  EXPECT_EQ(Delivered(), (std::vector<std::string>{"joe@example.org | Our prices", "tester@example.org | Lesson 1",
                                                   "tester@example.org | Lesson 2"}))
      << Log();
  EXPECT_EQ(Waiting(), 0u);
  EXPECT_EQ(CountInLog(waits), 2) << Log();
  EXPECT_EQ(CountInLog("matched the rule \"Auto-Reply Rule\""), 1) << Log();
}

// A broadcast queued for an autoresponder that is deleted before the next pass.
TEST_F(PublishedPassTest, ABroadcastForADeletedAutoresponderLeavesTheInboxUnsent) {
  CMailingList news = PassWorld::NewAutoresponder(false, "News");
  {
    std::unique_ptr<CMembers> members = news.GetMembers();
    members->Add("reader@example.org", "Rita Reader");
  }
  CMessage broadcast = Lesson("Spring news");
  SubmitMessageToList(news, broadcast);
  const std::string guid = news.GetGuid();
  news.Delete();

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << Log();
  EXPECT_EQ(Delivered(), std::vector<std::string>{}) << Log();
  EXPECT_EQ(Waiting(), 0u);
  EXPECT_EQ(CountInLog("The message \"Spring news\" was published to the autoresponder " + guid +
                       ", which no longer exists; it is removed from the inbox, and nothing is sent."),
            1)
      << Log();
  EXPECT_EQ(CountInLog("\"Auto-Reply Rule\""), 0) << Log();
}

}  // namespace
}  // namespace pass_world
