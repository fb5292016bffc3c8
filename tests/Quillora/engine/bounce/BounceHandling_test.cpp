// Bounce handling over the real bounce library and real tables: the folding of the
// library's codes and the option bits, the classification of whole messages, and what
// HandleBounce does with a delivery-failure report (the prospect removed, the kind logged,
// nothing sent, the message trashed as the server-copy settings say), with the prospects
// held by another thread too.
#include "Quillora/engine/bounce/BounceHandling.h"

#include "Quillora/engine/rulesets/RuleNames.h"
#include "tests/Quillora/engine/actions/ActionsTestSupport.h"

namespace actions_test {
namespace {

constexpr const char* kUserUnknown =
    "From: MAILER-DAEMON@mx.example.net\nTo: sales@example.com\nSubject: Undelivered Mail Returned to Sender\n"
    "Content-Type: text/plain\n\nThis is the mail system at host mx.example.net.\n\n"
    "<bob@example.org>: 550 5.1.1 user unknown\n";
// No status code here, only the words "mailbox is full": the library has to recognise the
// temporary condition from the wording.
constexpr const char* kMailboxFull =
    "From: MAILER-DAEMON@mx.example.net\nTo: sales@example.com\nSubject: Undelivered Mail Returned to Sender\n"
    "Content-Type: text/plain\n\n<bob@example.org>: mailbox is full\n";
// The same failure as kUserUnknown, but without the line's recipient. The addresses left in the
// headers and the host name must not be taken for the one that failed.
constexpr const char* kNoAddress =
    "From: MAILER-DAEMON@mx.example.net\nTo: sales@example.com\nSubject: Undelivered Mail Returned to Sender\n"
    "Content-Type: text/plain\n\nThis is the mail system at host mx.example.net.\n\n550 5.1.1 user unknown\n";
constexpr const char* kOrdinary =
    "From: \"Bob\" <bob@example.org>\nTo: sales@example.com\nSubject: Price please\nContent-Type: text/plain\n\n"
    "Please send me the price list.\n";
// Comes from a prospect's address, yet it is not returned mail: it classifies as BOUNCE_KIND_NONE,
// so HandleBounce declines it even with every option bit set.
constexpr const char* kUnsubscribe =
    "From: bob@example.org\nTo: sales@example.com\nSubject: unsubscribe\nContent-Type: text/plain\n\nunsubscribe\n";
// The sender is not among the prospects the tests add. The classification still yields her
// address, which the log line about the automatic reply names.
constexpr const char* kVacation =
    "From: Carol <carol@example.com>\nTo: sales@example.com\nAuto-Submitted: auto-replied\nSubject: Away\n"
    "Content-Type: text/plain\n\nI am out of the office until Monday.\n";

CMessage Parsed(const char* text) {
  CMessage message;
  message.Parse(text);
  return message;
}

// The table probes the edges of the runs: 24 lies just past 20 to 23, and 49 and 55 lie on either
// side of 50 to 54, so a range widened by one fails here. Codes outside the named ones, -1
// included, fold to BOUNCE_KIND_OTHER and not to BOUNCE_KIND_NONE, so an unfamiliar code still
// counts as returned mail.
TEST(BounceKinds, CodesFoldIntoKinds) {
  const struct {
    int32_t code;
    BounceKind kind;
  } cases[] = {
      {0, BOUNCE_KIND_NONE},      {80, BOUNCE_KIND_NONE},     {90, BOUNCE_KIND_NONE},
      {10, BOUNCE_KIND_CANNOT_DELIVER},
      {50, BOUNCE_KIND_BLOCKED},  {51, BOUNCE_KIND_BLOCKED},  {52, BOUNCE_KIND_BLOCKED},
      {53, BOUNCE_KIND_BLOCKED},  {54, BOUNCE_KIND_BLOCKED},  {20, BOUNCE_KIND_TEMPORARY},
      {21, BOUNCE_KIND_TEMPORARY}, {22, BOUNCE_KIND_TEMPORARY}, {23, BOUNCE_KIND_TEMPORARY},
      {30, BOUNCE_KIND_OTHER},    {40, BOUNCE_KIND_OTHER},    {60, BOUNCE_KIND_OTHER},
      {70, BOUNCE_KIND_OTHER},    {100, BOUNCE_KIND_OTHER},   {11, BOUNCE_KIND_OTHER},
      {24, BOUNCE_KIND_OTHER},    {49, BOUNCE_KIND_OTHER},    {55, BOUNCE_KIND_OTHER},
      {-1, BOUNCE_KIND_OTHER},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldBounceCode(c.code), c.kind) << c.code;
}

// Bit 1 stands for cannot-deliver, 2 for blocked and 4 for temporary. The refusing rows set the
// other two bits, for example 6 = 2 + 4 for cannot-deliver, which shows that a neighbour's bit
// does not count. Only cannot-deliver also demands an address. With -1 all bits are set, and
// BOUNCE_KIND_OTHER still removes nobody.
TEST(BounceKinds, OptionBitsChooseWhichKindsRemoveTheProspect) {
  const struct {
    BounceKind kind;
    const char* address;
    int options;
    bool removed;
  } cases[] = {
      {BOUNCE_KIND_CANNOT_DELIVER, "bob@example.org", 1, true},
      {BOUNCE_KIND_CANNOT_DELIVER, "", 7, false},  // nobody to remove
      {BOUNCE_KIND_CANNOT_DELIVER, "bob@example.org", 6, false},
      {BOUNCE_KIND_BLOCKED, "bob@example.org", 2, true},
      {BOUNCE_KIND_BLOCKED, "", 2, true},  // tried; an empty address matches no prospect
      {BOUNCE_KIND_BLOCKED, "bob@example.org", 5, false},
      {BOUNCE_KIND_TEMPORARY, "bob@example.org", 4, true},
      {BOUNCE_KIND_TEMPORARY, "", 4, true},
      {BOUNCE_KIND_TEMPORARY, "bob@example.org", 3, false},
      {BOUNCE_KIND_OTHER, "bob@example.org", 7, false},  // no bit exists for kind 4
      {BOUNCE_KIND_OTHER, "bob@example.org", -1, false},
      {BOUNCE_KIND_NONE, "bob@example.org", 7, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsProspectRemovalWanted(c.kind, c.address, c.options), c.removed)
        << c.kind << " '" << c.address << "' " << c.options;
}

TEST(BounceKinds, WholeMessagesAreClassifiedByTheLibrary) {
  // The longest address the library answers with, 255 bytes, is passed on whole.
  const std::string longAddress = std::string(243, 'x') + "@example.org";
  const std::string longReport = std::string(kUserUnknown).replace(std::string(kUserUnknown).find("bob@example.org"),
                                                                   15, longAddress);
  const struct {
    const char* name;
    const char* message;
    BounceKind kind;
    const char* address;  // "untouched" when it must stay as it was
  } cases[] = {
      {"user unknown", kUserUnknown, BOUNCE_KIND_CANNOT_DELIVER, "bob@example.org"},
      {"mailbox full", kMailboxFull, BOUNCE_KIND_TEMPORARY, "bob@example.org"},
      {"vacation reply", kVacation, BOUNCE_KIND_OTHER, "carol@example.com"},
      {"ordinary mail", kOrdinary, BOUNCE_KIND_NONE, "untouched"},
      {"unsubscribe request", kUnsubscribe, BOUNCE_KIND_NONE, "untouched"},
      {"address of 255 bytes", longReport.c_str(), BOUNCE_KIND_CANNOT_DELIVER, longAddress.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BounceKind kind = BOUNCE_KIND_NONE;
    // A marker no message contains: for mail that is no bounce, ClassifyBounce must leave the
    // caller's address alone, and clearing it would fail the comparison as well.
    std::string address = "untouched";
    ClassifyBounce(Parsed(c.message), kind, address);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(address, c.address);
  }
}

// Adds to the shared actions fixture what the bounce cases need: the two server-copy flags and a
// fresh start for each table row.
class BounceHandlingTest : public ActionsTest {
 protected:
  // The server-copy settings live in the built-in rules: copies stay on the server while
  // "Remove Messages From Server" has its removal flag off; another rule's flag removes a
  // matched message.
  void SetServerCopies(bool leaveCopies, bool removeWhenMatched) {
    // The flag is the inverse of the parameter: leaving copies means 0 here. With copies not left,
    // a handled bounce is trashed whatever the other rule says; with copies left, the other rule's
    // flag decides.
    MakeRule(kRemoveFromServerRule, [&](CRuleRecord& row) { row.SetRemoveFromServer(leaveCopies ? 0 : 1); });
    MakeRule(kAutoReplyRule, [&](CRuleRecord& row) { row.SetRemoveFromServer(removeWhenMatched ? 1 : 0); });
  }
  // gtest has already run SetUp once before the test body and runs TearDown once after it, so
  // tearing down first keeps the calls paired while each row gets new state.
  void StartCase() {
    TearDown();
    SetUp();
  }
};

TEST_F(BounceHandlingTest, DeliveryFailureRemovesTheProspectLogsTheKindSendsNothingAndTrashesAsSet) {
  const struct {
    const char* name;
    const char* message;
    bool bounceHandling;
    int options;
    bool leaveCopies;
    bool removeWhenMatched;
    bool handled;
    // The whole state as one text, compared exactly, so an unexpected activity entry, blocked
    // address or outgoing message fails the row too.
    std::string effects;
    std::string logged;  // "" for nothing the test needs
    // Rows that leave this out get nullptr, which skips the check.
    const char* notLogged = nullptr;
  } cases[] = {
      {"bounce handling off: whatever the message, the rules get it", kUserUnknown, false, 7, false, true, false,
       "prospects: bob@example.org (active) ann@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 0", ""},
      {"user unknown, removal asked, copies not left on the server", kUserUnknown, true, 1, false, false, true,
       "prospects: ann@example.org (active)\nactivity: bob@example.org|Delivery failed|1\nblocked:\noutgoing:\n"
       "trash: 1",
       "Detected bounced email. Failed delivery to: bob@example.org"},
      {"user unknown, removal asked, copies left and kept when matched", kUserUnknown, true, 1, true, false, true,
       "prospects: ann@example.org (active)\nactivity: bob@example.org|Delivery failed|1\nblocked:\noutgoing:\n"
       "trash: 0",
       "Returned message of kind 1: cannot deliver to the address."},
      {"user unknown, removed when matched", kUserUnknown, true, 1, true, true, true,
       "prospects: ann@example.org (active)\nactivity: bob@example.org|Delivery failed|1\nblocked:\noutgoing:\n"
       "trash: 1",
       ""},
      {"all option bits clear: only logged and trashed", kUserUnknown, true, 0, false, false, true,
       "prospects: bob@example.org (active) ann@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 1",
       "Detected bounced email. Failed delivery to: bob@example.org"},
      {"temporary condition with its bit", kMailboxFull, true, 4, false, false, true,
       "prospects: ann@example.org (active)\nactivity: bob@example.org|Delivery failed|1\nblocked:\noutgoing:\n"
       "trash: 1",
       "Returned message of kind 3: a temporary condition made delivery fail."},
      {"temporary condition without its bit", kMailboxFull, true, 3, false, false, true,
       "prospects: bob@example.org (active) ann@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 1", ""},
      {"an auto-reply is returned mail that never removes", kVacation, true, 7, false, false, true,
       "prospects: bob@example.org (active) ann@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 1",
       "Returned message of kind 4: another returned message."},
      // Its sender's address did not fail: the log says what came.
      {"an auto-reply is logged as one", kVacation, true, 0, true, false, true,
       "prospects: bob@example.org (active) ann@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 0",
       "Detected an automatic reply from: carol@example.com", "Failed delivery"},
      {"a failure without an address removes nobody", kNoAddress, true, 7, false, false, true,
       "prospects: bob@example.org (active) ann@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 1",
       "Detected bounced email. Failed delivery to an unknown email address."},
      {"an unsubscribe request goes to the rules", kUnsubscribe, true, 7, false, true, false,
       "prospects: bob@example.org (active) ann@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the prospects and settings are made, or it would wipe them; it also keeps
    // one row's log lines from satisfying the next row's search.
    StartCase();
    AddProspect(*list_, "bob@example.org");
    // No report names ann, so her staying active shows that only the failed address is removed.
    AddProspect(*list_, "ann@example.org");
    list_->SetBounceHandling(c.bounceHandling);
    list_->SetBounceHandlingOptions(c.options);
    SetServerCopies(c.leaveCopies, c.removeWhenMatched);
    CMessage message = Parsed(c.message);
    int abortFlag = 0;
    // False with the abort flag still 0 means "not a bounce, let the rules have it". The rows
    // expecting it use settings that would trash a handled message, so their "trash: 0" shows it
    // was left alone.
    EXPECT_EQ(HandleBounce(message, *list_, trash_, abortFlag), c.handled);
    EXPECT_EQ(abortFlag, 0);
    EXPECT_EQ(Effects(*list_), c.effects);
    if (!c.logged.empty()) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
    if (c.notLogged != nullptr) {
      EXPECT_EQ(LogText().find(c.notLogged), std::string::npos) << LogText();
    }
  }
}

// Takes about 5 seconds: the removal waits that long for the held mutex.
TEST_F(BounceHandlingTest, ProspectsHeldByAnotherThreadAbortAndLeaveTheMessageUnmarked) {
  AddProspect(*list_, "bob@example.org");
  list_->SetBounceHandling(true);
  // The bit matching this report's kind, so a removal is really attempted and runs into the held
  // mutex.
  list_->SetBounceHandlingOptions(BOUNCE_CANNOT_DELIVER);
  // These settings would trash the message if handling finished, which gives the "trash: 0" below
  // its meaning.
  SetServerCopies(false, true);
  CMessage message = Parsed(kUserUnknown);
  int abortFlag = 0;
  {
    // Lives only for the call, so it is gone before Effects looks at the prospects.
    ProspectMutexHolder holder;
    EXPECT_FALSE(HandleBounce(message, *list_, trash_, abortFlag));
  }
  // The flag tells this false from the one for ordinary mail: handling was cut short, and the
  // prospect, the activity log and the trash are all as before.
  EXPECT_EQ(abortFlag, 1);
  EXPECT_EQ(Effects(*list_), "prospects: bob@example.org (active)\nactivity:\nblocked:\noutgoing:\ntrash: 0");
}

}  // namespace
}  // namespace actions_test
