// Replies to signed messages, the engine's own messages coming back, and the loop test.
// The signed messages go through PrepareAndQueueMessage, as every outgoing message does, so
// the cases show that the store holds the recipient and the subject after the overrides.
#include "Quillora/engine/signing/LoopTests.h"

#include <ctime>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/SentMessages.h"
#include "tests/Quillora/engine/outgoing/OutgoingTestSupport.h"

namespace outgoing_test {
namespace {

// "{ID}" etc. replaced by the identifiers of the fixture.
std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  // The search goes on behind the inserted value, so a value containing its own key could not loop
  // forever. Keys are handled in order, which means text inserted for one is still searched for
  // the later ones.
  for (const auto& [key, value] : values)
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  return text;
}

// Takes the last identifier because signing puts its own at the end of the subject, behind
// brackets the subject may already have. Without any, the check fails but the test goes on with an
// empty string, since back() on an empty vector is undefined.
std::string IdentifierOf(const std::string& subject) {
  std::vector<std::string> identifiers;
  EXPECT_TRUE(ExtractSentMessageIdsFromSubject(subject, identifiers)) << subject;
  return identifiers.empty() ? std::string() : identifiers.back();
}

// Lets a test obtain a signed message the way the engine produces one: what comes back is parsed
// from the queued file, so its subject holds the identifier under which the store knows it.
class LoopTestsTest : public OutgoingTest {
 protected:
  // Prepares, signs and queues the message; the queued file as a message.
  CMessage SignAndQueue(const std::string& headers) {
    // The signing header is appended directly, so the headers passed in must end with a line
    // break.
    CMessage message = PlainMessage(headers + "X-Vek-Should-Sign: YES\n", "Thank you.\n");
    PrepareAndQueueMessage(message, queue_);
    // The last file in the queue is taken as the one just written. A test that signs a second
    // message empties the queue first, so that the older file cannot be picked.
    const auto files = Queued();
    CMessage queued;
    EXPECT_FALSE(files.empty());
    if (!files.empty()) queued.Parse(ReadText(files.back()));
    return queued;
  }
};

TEST_F(LoopTestsTest, RepliesReturningMessagesAndLoops) {
  // The reply goes to the To override under the subject override.
  const CMessage order = SignAndQueue(
      "From: \"Sales Desk\" <desk@example.com>\nTo: \"Bea Original\" <b@example.org>\nSubject: Draft\n"
      "X-Vek-To-Override: ann@example.net\nX-Vek-Subject-Override: Your order\n");
  const std::string id = IdentifierOf(order.GetSubject());
  // Shows both steps at once: the override has replaced "Draft", and the identifier was added
  // behind it.
  ASSERT_EQ(order.GetSubject(), "Your order [" + id + "]");
  // A forwarded copy keeps the received sender in From and goes to the forward address.
  std::filesystem::remove_all(queue_);
  const CMessage forward = SignAndQueue(
      "From: \"Joe Public\" <joe@example.org>\nTo: desk@example.com\nSubject: Question\n"
      "X-Vek-To-Override: boss@example.com\n");
  const std::string forwardId = IdentifierOf(forward.GetSubject());
  // A row of a message that had neither To nor From holds "(none)" for both.
  CMimeMessage bare;
  // Signed directly rather than through the queue, as the message is to reach the store without
  // any address.
  const std::string bareId = SignSentMessage(bare);
  std::string spaced;
  for (char digit : id) spaced += std::string(1, digit) + (spaced.size() % 2 != 0 ? " " : "\t");

  // Each case is one incoming message and three independent answers. It is a reply if From matches
  // the stored recipient, and a returning message if From matches the stored sender; in both cases
  // the identifier in the subject must also be known.
  struct Case {
    const char* name;
    const char* headers;  // with {ID}, {SPACED}, {FWD}, {BARE}
    // Bits that only the loop test reads: 1 looks at X-Loop, 2 at X-QO-Loop, 8 at the store of
    // sent messages. So 10 (8 + 2) passes over an X-Loop header, 9 (8 + 1) passes over X-QO-Loop,
    // and a returning message counts as a loop with 8 but not with 3.
    int options;
    bool reply, returning, loop;
  } cases[] = {
      {"reply behind a prefix, sender in other letter case", "From: ANN@Example.NET\nSubject: Re: Your order [{ID}]\n",
       8, true, false, false},
      {"the recipient before the override", "From: b@example.org\nSubject: Re: Your order [{ID}]\n", 8, false, false,
       false},
      {"any other sender", "From: eve@example.org\nSubject: Re: Your order [{ID}]\n", 8, false, false, false},
      {"blanks and tabs inside the brackets", "From: ann@example.net\nSubject: Re: [{SPACED}]\n", 8, true, false, false},
      {"a letter inside the brackets", "From: ann@example.net\nSubject: Re: [{ID}x]\n", 8, false, false, false},
      {"one of several identifiers", "From: ann@example.net\nSubject: Re: [1] [2 x] [{ID}]\n", 8, true, false, false},
      {"no identifier", "From: ann@example.net\nSubject: Re: Your order\n", 15, false, false, false},
      {"the signed message coming back", "From: desk@example.com\nSubject: Your order [{ID}]\n", 8, false, true, true},
      {"coming back, store not used", "From: desk@example.com\nSubject: Your order [{ID}]\n", 3, false, true, false},
      {"coming back, options 0", "From: desk@example.com\nSubject: Your order [{ID}]\n", 0, false, true, false},
      {"reply to the forwarded copy", "From: Boss@example.com\nSubject: Re: Question [{FWD}]\n", 8, true, false, false},
      {"the forwarded copy coming back", "From: joe@example.org\nSubject: Question [{FWD}]\n", 8, false, true, true},
      {"no From against a row of \"(none)\"", "Subject: Re: [{BARE}]\n", 8, false, false, false},
      {"X-Loop with the default options", "From: a@example.org\nSubject: Hi\nX-Loop: anything\n", 3, false, false,
       true},
      {"X-Loop without flag 1", "From: a@example.org\nSubject: Hi\nX-Loop: anything\n", 10, false, false, false},
      {"X-QO-Loop in other letter case", "From: a@example.org\nSubject: Hi\nX-Qo-Loop: x\n", 2, false, false, true},
      {"X-QO-Loop without flag 2", "From: a@example.org\nSubject: Hi\nX-QO-Loop: x\n", 9, false, false, false},
      {"loop headers without a value", "From: a@example.org\nSubject: Hi\nX-Loop:\nX-QO-Loop: \n", 3, false, false,
       false},
      {"options 0 ignore the headers", "From: a@example.org\nSubject: Hi\nX-Loop: x\nX-QO-Loop: x\n", 0, false, false,
       false},
  };
  const std::vector<std::pair<std::string, std::string>> values = {
      {"{ID}", id}, {"{SPACED}", spaced}, {"{FWD}", forwardId}, {"{BARE}", bareId}};
  // The same identifiers serve many cases, which also shows that a match does not use up the
  // stored row: a later message with the same identifier is still recognised.
  for (const Case& c : cases) {
    const CMessage incoming = PlainMessage(Fill(c.headers, values), "text\n");
    EXPECT_EQ(IsReplyToSentMemo(incoming), c.reply) << c.name;
    EXPECT_EQ(MatchesSentMemo(incoming), c.returning) << c.name;
    EXPECT_EQ(IsLoopingMessage(incoming, c.options), c.loop) << c.name;
  }
}

// Covers the overload that takes the options from the autoresponder. The message stays the same
// and only the setting changes: 3 contains the bit for X-Loop, 0 does not.
TEST_F(LoopTestsTest, AutoresponderLoopOptionsDecide) {
  auto list = std::make_unique<CMailingList>(GetMailingLists().GetAt(GetMailingLists().Add()));
  const CMessage looping = PlainMessage("From: a@example.org\nSubject: Hi\nX-Loop: a@example.org\n", "text\n");
  EXPECT_TRUE(IsLoopingMessage(looping, *list));  // a new autoresponder has options 3
  list->SetLoopProtection(0);
  EXPECT_FALSE(IsLoopingMessage(looping, *list));
}

TEST_F(LoopTestsTest, AReplyAfterTheDefaultTimeOutNoLongerMatches) {
  std::time_t now = 1'900'000'000;
  // The clock reads the local variable by reference, so adding to it moves the store's time. It is
  // set before the message is signed, so that the row's age and the later checks are measured on
  // the same clock.
  SetSentMessagesClock([&now] { return now; });
  ExpireSentMessages();
  const CMessage sent = SignAndQueue("From: desk@example.com\nTo: ann@example.net\nSubject: Offer\n");
  const CMessage reply = PlainMessage("From: ann@example.net\nSubject: Re: " + sent.GetSubject() + "\n", "Yes\n");
  // The limit itself still counts: at an age of exactly the time-out the reply matches, one second
  // later it does not.
  now += kDefaultSignIdTimeout;
  EXPECT_TRUE(IsReplyToSentMemo(reply));
  now += 1;
  EXPECT_FALSE(IsReplyToSentMemo(reply));
  // The clock refers to a local variable and must be gone before the test returns, or the next use
  // would read a variable that no longer exists. The checks above are not fatal, so this line is
  // reached even when one fails.
  SetSentMessagesClock({});
}

}  // namespace
}  // namespace outgoing_test
