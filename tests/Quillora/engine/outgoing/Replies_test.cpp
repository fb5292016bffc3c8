// Replies and the loop redirect: received mail cannot steer them (control headers, names
// that try to add recipients, no sender, automatic messages), and the queued reply reads
// back cleanly in Python's email package.
#include "Quillora/engine/outgoing/Replies.h"

#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/outgoing/ControlHeaders.h"
#include "Quillora/engine/outgoing/SenderAddress.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/engine/outgoing/OutgoingTestSupport.h"

namespace outgoing_test {
namespace {

// Each message differs only in its headers, so a test's outcome turns on those and not on the
// body. The callers end the last header with a line feed.
CMessage Received(const std::string& headers) { return PlainMessage(headers, "Please send the price list.\n"); }

// The stored answer that the replies are built from. Its `$(...)` fields stand in both the subject
// and the body, so one reply shows the replacement in each place. The From address matters too:
// the reply's Message-ID is expected to end in its domain, example.com.
CMessage Response() {
  CMessage message;
  message.Parse("From: \"Sales Desk\" <sales@example.com>\nSubject: Re: $(Original-Subject)\n"
                "Content-Type: text/plain; charset=utf-8\n\n"
                "Dear $(Original-Sender-First-Name),\nyou wrote from $(Original-Sender-Email).\n");
  return message;
}

// Data fields are set through free functions and not through an object the fixture owns, so they
// are cleared before each test. Otherwise a sender's name or address from one test could turn up
// in the next reply.
class RepliesTest : public OutgoingTest {
 protected:
  void SetUp() override {
    OutgoingTest::SetUp();
    ClearDataFields();
    // Held by pointer because the list is added only after the base class has set up, which is
    // later than the construction of the fixture's members.
    list_ = std::make_unique<CMailingList>(GetMailingLists().GetAt(GetMailingLists().Add()));
  }
  // What the rule loop sets before the actions run.
  static void SetSenderFields(const CMessage& received) { SetSenderDataFields(received, {}); }
  std::unique_ptr<CMailingList> list_;
};

TEST_F(RepliesTest, ReplyGoesToTheSenderWithTheOriginalFieldsAndReadsBackCleanly) {
  const CMessage received = Received("From: \"Joe Q. Public\" <Joe@Example.org>\nTo: sales@example.com\n"
                                     "Subject: Price list\nDate: Tue, 09 Mar 2004 14:05:09 +0100\n"
                                     "Message-ID: <question-2@example.org>\nReferences: <question-1@example.org>\n");
  // This has to come before SendReply: the `$(Original-Sender-...)` fields of the response are
  // filled from what is set here.
  SetSenderFields(received);
  ASSERT_TRUE(SendReply(received, Response(), *list_, "Response Message", queue_));
  const std::string text = OnlyQueued();
  ExpectGolden(text, "reply");
  const std::string reading = PythonReading(Queued().front());
  // The quotes are needed because the name contains a period, which the mail syntax does not allow
  // in an unquoted name.
  EXPECT_EQ(PythonLine(reading, "To"), "\"Joe Q. Public\" <Joe@Example.org>");
  EXPECT_EQ(PythonLine(reading, "Subject"), "Re: Price list");
  EXPECT_EQ(PythonLine(reading, "X-Vek-Source-Hint"), "Response Message");
  EXPECT_EQ(PythonLine(reading, "X-Vek-Origin-List-Id"), list_->GetGuid());
  EXPECT_EQ(PythonLine(reading, "Recipients"), "Joe@Example.org");
  EXPECT_EQ(PythonLine(reading, "Defects"), "");
  // The first name is cut from "Joe Q. Public". The response was parsed with bare line feeds,
  // while the queued text has CRLF.
  EXPECT_NE(text.find("Dear Joe,\r\nyou wrote from Joe@Example.org."), std::string::npos) << text;

  // Marked as the automatic answer to that message, under an identifier of the sending
  // domain, as both readers see it.
  EXPECT_EQ(PythonLine(reading, "In-Reply-To"), "<question-2@example.org>");
  // The received References come first and the received Message-ID is appended, oldest to newest,
  // which is the order mail readers use for threading.
  EXPECT_EQ(PythonLine(reading, "References"), "<question-1@example.org> <question-2@example.org>");
  EXPECT_EQ(PythonLine(reading, "Auto-Submitted"), "auto-replied");
  const std::string id = PythonLine(reading, "Message-ID");
  // "<" and "@example.com>" make 14 characters together, so a longer identifier has at least one
  // character before the "@".
  EXPECT_TRUE(id.size() > 14 && id.ends_with("@example.com>")) << id;
#ifdef QUILLORA_GMIME_READER
  const std::string gmime = GmimeReading(Queued().front());
  // GMime gives identifiers without their angle brackets, so they are put back before comparing
  // with Python's reading.
  EXPECT_EQ("<" + PythonLine(gmime, "Message-Id") + ">", id);
  EXPECT_EQ(PythonLine(gmime, "In-Reply-To"), "question-2@example.org");
  EXPECT_EQ(PythonLine(gmime, "References"), "question-1@example.org question-2@example.org");
  EXPECT_EQ(PythonLine(gmime, "Auto-Submitted"), "auto-replied");
#endif
}

TEST_F(RepliesTest, SenderNamesThatTryToAddRecipientsAreQuoted) {
  const char* names[] = {"Evil\" <x@evil.example>, \"", "A, B <x@evil.example>", "Back\\slash\" ; y@evil.example",
                         "Zo\xC3\xAB \"the, second\""};
  int serial = 0;
  for (const char* name : names) {
    ClearDataFields();
    SetLiteralDataField("Email", "reader@example.org", false);
    // The name is set directly, and the From field below carries none, so the text reaches the
    // reply without first passing through the parsing of an address.
    SetLiteralDataField("Name", name, false);
    // A folder for each case ("-1", "-2" and so on) keeps the count of one file from including
    // earlier replies.
    const std::string folder = queue_ + "-" + std::to_string(++serial);
    const CMessage received = Received("From: reader@example.org\nSubject: Hi\n");
    ASSERT_TRUE(SendReply(received, Response(), *list_, "Response Message", folder));
    const auto files = Queued(folder);
    ASSERT_EQ(files.size(), 1u) << name;
    const std::string reading = PythonReading(files.front());
    EXPECT_EQ(PythonLine(reading, "Recipients"), "reader@example.org") << name;
    EXPECT_EQ(PythonLine(reading, "Defects"), "") << name;
  }
}

TEST_F(RepliesTest, NoReplyToAutomaticMessagesOrMessagesWithoutSender) {
  // "Return-Path: <>" is the empty return path of a bounce, and the blank in "< >" must not hide
  // it. "No" and "JUNK" check that case is ignored, and "; type=vacation" that a parameter does
  // not disguise the value. The cases with true guard against refusing a message merely because
  // the field is present.
  const struct {
    const char* headers;
    bool replied;
  } cases[] = {
      {"Return-Path: <>\n", false},
      {"Return-Path: < >\n", false},
      {"Auto-Submitted: auto-replied\n", false},
      {"Auto-Submitted: auto-generated; type=vacation\n", false},
      {"Auto-Submitted: No\n", true},
      {"Precedence: bulk\n", false},
      {"Precedence: JUNK\n", false},
      {"Precedence: list\n", false},
      {"Precedence: first-class\n", true},
      {"Return-Path: <joe@example.org>\n", true},
  };
  int serial = 0;
  for (const auto& c : cases) {
    ClearDataFields();
    const CMessage received = Received(std::string("From: joe@example.org\nSubject: Auto\n") + c.headers);
    SetSenderFields(received);
    const std::string folder = queue_ + "-" + std::to_string(++serial);
    EXPECT_EQ(SendReply(received, Response(), *list_, "Response Message", folder), c.replied) << c.headers;
    // The result and the folder are checked together: a refusal must leave no file, and a reply
    // exactly one.
    EXPECT_EQ(Queued(folder).size(), c.replied ? 1u : 0u) << c.headers;
  }
  EXPECT_NE(LogText().find("[INFO"), std::string::npos);

  // No From at all: the reply alone is skipped with a warning; CreateReply refuses it.
  ClearDataFields();
  const CMessage anonymous = Received("Subject: Who\n");
  SetSenderFields(anonymous);
  // A missing sender reads as "(none)" and not as an empty string, so a test for emptiness would
  // not notice it.
  EXPECT_EQ(GetSenderEmail(anonymous), "(none)");
  EXPECT_FALSE(SendReply(anonymous, Response(), *list_, "Response Message", queue_));
  // The cases above wrote to folders beside queue_, not into it, so a file found here could only
  // come from this call.
  EXPECT_TRUE(Queued().empty());
  EXPECT_NE(LogText().find("No reply to the message \"Who\" because it has no sender address"), std::string::npos);
  CMessage reply;
  EXPECT_THROW(CreateReply(anonymous, Response(), reply), CVekException);
}

TEST_F(RepliesTest, RedirectSendsTheMessageWithoutItsCopiesOrOutsideControlHeaders) {
  // The file really exists, and the attachment below names its path. If the redirect followed that
  // path, "local secret" would appear in the queued text, so its absence means something.
  const std::string localFile = (test_home::Root() / "secret.txt").string();
  std::ofstream(localFile) << "local secret\n";
  CMessage received;
  // CC occurs twice, so removing just the first occurrence would not be enough. The control fields
  // are spelled in differing case.
  received.Parse("X-Vek-Msg-ID: 42\nFrom: loop@example.org\nTo: inbox@example.com\nCC: cc@example.org\n"
                 "BCC: bcc@example.org\nCC: cc2@example.org\nSubject: Looping\n"
                 "X-Vek-To-Override: victim@example.net\nX-Vek-Recipient-Override: victim@example.net\n"
                 "X-Vek-From-Override: ceo@example.com\nX-Vek-Sender-Override: ceo@example.com\n"
                 "x-qo-update-attachments: yes\nX-Vek-Should-Sign: YES\nX-QO-Loop: loop@example.org\n"
                 "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                 "--b\nContent-Type: text/plain\n\nText\n"
                 "--b\nContent-Type: text/plain; name=\"a.txt\"\nContent-Disposition: attachment; filename=\"a.txt\"\n"
                 "X-Qo-Attachment-Path: " + localFile + "\n\nharmless\n--b--\n");
  // The call also changes `received` itself, which the last checks of this test rely on.
  RedirectLoopingMessage(received, "postmaster@example.com", queue_);
  const std::string text = OnlyQueued();
  ExpectGolden(text, "redirect");
  EXPECT_EQ(text.find("local secret"), std::string::npos);
  EXPECT_EQ(text.find("X-Qo-Attachment-Path"), std::string::npos);
  const std::string reading = PythonReading(Queued().front());
  EXPECT_EQ(PythonLine(reading, "Recipients"), "postmaster@example.com");
  EXPECT_EQ(PythonLine(reading, "From"), "loop@example.org");
  // This field shares its prefix with the ones removed, so dropping everything that starts with
  // "X-Vek-" would be wrong.
  EXPECT_EQ(PythonLine(reading, "X-Vek-Msg-ID"), "42");
  // "<absent>" means the field is gone altogether; one left in place with an empty value would not
  // pass.
  for (const char* gone : {"X-Vek-To-Override", "X-Vek-Recipient-Override", "X-Vek-From-Override",
                           "X-Vek-Sender-Override", "x-qo-update-attachments", "X-Vek-Should-Sign", "CC", "BCC"})
    EXPECT_EQ(PythonLine(reading, gone), "<absent>") << gone;
  EXPECT_EQ(PythonLine(reading, "Auto-Submitted"), "auto-generated");
  EXPECT_EQ(PythonLine(reading, "Defects"), "");
  // The rules that follow see the message redirected, but with the copies and without the
  // mark it came with.
  EXPECT_EQ(received.GetToEmail(), "postmaster@example.com");
  // GetHeader gives the first of the two CC fields.
  EXPECT_EQ(received.GetHeader("CC"), "cc@example.org");
  EXPECT_EQ(received.GetHeader("BCC"), "bcc@example.org");
  EXPECT_EQ(received.GetHeader("Auto-Submitted"), "");
  // The rule loop writes the redirect's line; a second one here would double it.
  EXPECT_EQ(LogText().find("Redirecting the message to"), std::string::npos);
}

TEST_F(RepliesTest, RedirectSendsWhatTheOutsideSenderWroteAsItStands) {
  // A field of the user's own that a "$(...)" of the sender must not reach.
  SetDataField("Secret", "s3cret", false);
  CMessage received;
  received.Parse("From: loop@example.org\nTo: inbox@example.com\nSubject: Cost $(Secret)\n"
                 "Content-Type: text/plain\n\nRun echo $(date) for $(Secret).\n");
  RedirectLoopingMessage(received, "postmaster@example.com", queue_);
  CMessage queued;
  // Parsing the queued text again compares the decoded subject and body, whatever encoding or line
  // ends were used in the file. TrimText takes off the line end after the body.
  queued.Parse(OnlyQueued());
  EXPECT_EQ(queued.GetSubject(), "Cost $(Secret)");
  EXPECT_EQ(TrimText(queued.GetPlainText()), "Run echo $(date) for $(Secret).");
}

}  // namespace
}  // namespace outgoing_test
