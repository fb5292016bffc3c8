// PrepareAndQueueMessage end to end: golden queued files read back by Python's email
// package, overrides, Date zones, loop headers, signing after the overrides, the blocked
// refusal, data-field values that try to add recipients or headers, and the identifier of
// every message, whichever way it leaves.
#include "Quillora/engine/outgoing/PrepareMessage.h"

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <ctime>
#include <functional>
#include <memory>
#include <regex>
#include <set>

#include "Quillora/engine/outgoing/Distribution.h"
#include "Quillora/engine/outgoing/MessageDate.h"
#include "Quillora/engine/outgoing/Replies.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/SentMessages.h"
#include "tests/Quillora/engine/outgoing/OutgoingTestSupport.h"

namespace outgoing_test {
namespace {

// The default body names the recipient's first name and address, so a queued file shows which
// recipient the data fields were taken from.
CMessage Compose(const std::string& headers, const std::string& body = "Hello $(First-Name) at $(Email).\n") {
  return PlainMessage(headers, body);
}

class PrepareMessageTest : public OutgoingTest {};

// The data fields are filled from the original To header before the overrides replace it. The
// subject override therefore expands $(Name) to Bea Original although the message goes to Ann, and
// the body greets Bea too.
TEST_F(PrepareMessageTest, OverridesResolvedAfterTheRecipientFieldsWereTaken) {
  CMessage message = Compose(
      "From: \"Sales Desk\" <sales@example.com>\nTo: \"Bea Original\" <b@example.org>\nSubject: Plain\n"
      "X-Vek-To-Override: \"Ann Override\" <a@example.net>\nX-Vek-From-Override: desk@example.com\n"
      "X-Vek-Reply-To-Override: answers@example.com\nX-Vek-Subject-Override: Overridden for $(Name)\n");
  WriteStringSetting("Test Mailer 1", "Service", "Mailer");
  PrepareAndQueueMessage(message, queue_);
  const std::string text = OnlyQueued();
  ExpectGolden(text, "overrides");

  const std::string reading = PythonReading(Queued().front());
  EXPECT_EQ(PythonLine(reading, "To"), "Ann Override <a@example.net>");
  // The replaced recipient is kept in a header of its own, so the queued file still tells whom the
  // message was first meant for.
  EXPECT_EQ(PythonLine(reading, "X-Vek-Recipient-Override"), "\"Bea Original\" <b@example.org>");
  EXPECT_EQ(PythonLine(reading, "Subject"), "Overridden for Bea Original");
  // Both loop headers carry the address of the overriding sender, not that of the original From.
  EXPECT_EQ(PythonLine(reading, "X-Loop"), "desk@example.com");
  EXPECT_EQ(PythonLine(reading, "X-QO-Loop"), "desk@example.com");
  EXPECT_EQ(PythonLine(reading, "X-Mailer"), "Test Mailer 1");
  // The override header is an instruction to this step and must not leave with the message.
  EXPECT_EQ(PythonLine(reading, "X-Vek-To-Override"), "<absent>");
  EXPECT_EQ(PythonLine(reading, "Recipients"), "a@example.net");
  EXPECT_EQ(PythonLine(reading, "Defects"), "");
  EXPECT_NE(text.find("Hello Bea at b@example.org."), std::string::npos) << text;
}

TEST_F(PrepareMessageTest, MailerDefaultsToTheProductAndVersion) {
  // The set-up removed the settings file, so no mailer is configured and the default text is used
  // until the next line sets one.
  EXPECT_EQ(GetMailerText(), "Brandvik Quillora 3.2." + GetBuildNumber());
  WriteStringSetting("Other", "Service", "Mailer");
  EXPECT_EQ(GetMailerText(), "Other");
}

TEST_F(PrepareMessageTest, DateHeaderUsesEnglishNamesAndTheLocalOffset) {
  EXPECT_EQ(FormatZoneOffset(0), "+0000");
  // 19800 seconds are 5 hours and 30 minutes. The negative case below checks that the sign is
  // written once and the minutes stay positive: -12600 seconds give -0330.
  EXPECT_EQ(FormatZoneOffset(5 * 3600 + 1800), "+0530");
  EXPECT_EQ(FormatZoneOffset(-(3 * 3600 + 1800)), "-0330");
  EXPECT_EQ(FormatZoneOffset(-5 * 3600), "-0500");

  // The zone is a setting of the whole process, so the old value is kept here and put back after
  // the loop.
  const std::string savedTz = std::getenv("TZ") ? std::getenv("TZ") : "";
  // Copied into a string, because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string localeBefore = std::setlocale(LC_TIME, nullptr);
  const struct {
    // A POSIX zone text, whose sign counts hours west of UTC. IST-5:30 is therefore east and gives
    // +0530: 13:05:09 UTC becomes 18:35:09.
    const char* zone;
    std::time_t moment;
    const char* header;
  } cases[] = {
      {"UTC0", 1078837509, "Tue, 09 Mar 2004 13:05:09 +0000"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1078837509, "Tue, 09 Mar 2004 14:05:09 +0100"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1089378309, "Fri, 09 Jul 2004 15:05:09 +0200"},  // daylight time
      {"IST-5:30", 1078837509, "Tue, 09 Mar 2004 18:35:09 +0530"},
      {"NST3:30", 1078837509, "Tue, 09 Mar 2004 09:35:09 -0330"},
      {"EST5", 1078837509, "Tue, 09 Mar 2004 08:05:09 -0500"},
  };
  // Each new TZ value is followed by tzset, which makes the C library read the variable again
  // before the date is formatted.
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(FormatDateHeader(c.moment), c.header) << c.zone;
  }
  // An empty saved value stands for a variable that was not set, so it is removed rather than set
  // to nothing.
  if (savedTz.empty())
    ::unsetenv("TZ");
  else
    ::setenv("TZ", savedTz.c_str(), 1);
  ::tzset();
  // English day and month names must not be had by switching the locale of the process.
  EXPECT_EQ(std::setlocale(LC_TIME, nullptr), localeBefore);
}

TEST_F(PrepareMessageTest, BlockedRecipientIsRefusedAndTheFieldsStayAsTheyWere) {
  {
    // The address is committed before the message is prepared. Its capitals differ from those in
    // the To header, so the refusal shows that the comparison ignores case.
    Engine::CBlockedAddresses blocked;
    blocked.Open().Add("Blocked@Example.com");
    blocked.Commit();
  }
  SetDataField("Kept", "before", false);
  // A refusal leaves the function early. The same depth afterwards shows that the fields pushed
  // for the message were popped on that path too.
  const size_t depth = GetDataFieldStackDepth();
  CMessage message = Compose("From: sales@example.com\nTo: <blocked@EXAMPLE.com>\nSubject: Offer\n");
  PrepareAndQueueMessage(message, queue_);
  EXPECT_TRUE(Queued().empty());
  EXPECT_NE(LogText().find("Rejected message \"Offer\" to blocked@EXAMPLE.com because the recipient's email "
                           "address is on the list of blocked addresses."),
            std::string::npos);
  EXPECT_EQ(GetDataField("Kept"), "before");
  // The recipient's own fields are gone again, while the caller's field from before the call is
  // still there.
  EXPECT_EQ(GetDataField("Email"), "");
  EXPECT_EQ(GetDataFieldStackDepth(), depth);
}

TEST_F(PrepareMessageTest, SigningSeesTheOverriddenRecipientAndTheExpandedSubject) {
  std::vector<std::string> signedFor;
  SetSentMessageSigner([&](CMessage& m) {
    signedFor.push_back(m.GetToEmail() + " " + m.GetSubject());
    m.SetSubject(m.GetSubject() + " [4711]");
  });
  CMessage message = Compose("From: sales@example.com\nTo: first@example.org\nSubject: For $(Email)\n"
                             "X-Vek-Subject-Override: Re: $(Email)\nX-Vek-To-Override: other@example.net\n"
                             "X-Vek-Should-Sign: YES\n");
  PrepareAndQueueMessage(message, queue_);
  // The recipient is already the override, but $(Email) in the subject was expanded from the
  // original To. That fixes the order: take the fields, apply the overrides, expand, then sign.
  ASSERT_EQ(signedFor, std::vector<std::string>{"other@example.net Re: first@example.org"});
  ExpectGolden(OnlyQueued(), "signed");

  // A blocked recipient is still signed first: the store keeps its row, the caller its subject.
  {
    Engine::CBlockedAddresses blocked;
    blocked.Open().Add("other@example.net");
    blocked.Commit();
  }
  CMessage refused = Compose("From: sales@example.com\nTo: other@example.net\nSubject: Again\nX-Vek-Should-Sign: YES\n");
  PrepareAndQueueMessage(refused, queue_ + "-refused");
  // The signer has run a second time although the recipient is blocked, so signing comes before
  // the refusal.
  EXPECT_EQ(signedFor.size(), 2u);
  // PrepareAndQueueMessage works on the caller's own message, which is why the signed subject can
  // be read here.
  EXPECT_EQ(refused.GetSubject(), "Again [4711]");

  // The default signer is the sent-message store's: the message is recorded under the
  // identifier its subject now carries, so a reply to it is recognised.
  SetSentMessageSigner(nullptr);
  CMessage stored = Compose("From: sales@example.com\nTo: x@example.org\nSubject: S\nX-Vek-Should-Sign: YES\n");
  PrepareAndQueueMessage(stored, queue_ + "-stored");
  std::vector<std::string> identifiers;
  ASSERT_TRUE(ExtractSentMessageIds(stored, identifiers)) << stored.GetSubject();
  ASSERT_EQ(identifiers.size(), 1u);
  EXPECT_TRUE(IsSentMessageTo(identifiers[0], "x@example.org"));
  EXPECT_EQ(GetDataField("Email"), "");
}

TEST_F(PrepareMessageTest, ValuesFromReceivedMailCannotAddRecipientsOrHeaders) {
  const struct {
    const char* name;
    const char* headers;
    const char* field;
    const char* value;
    // Whether a message leaves at all. A value that changes the number of addresses stops it,
    // while a line break in the subject is only flattened.
    bool queued;
  } cases[] = {
      {"comma in To", "To: $(Evil)\n", "Evil", "a@example.org, c@evil.example", false},
      {"semicolon in To", "To: $(Evil)\n", "Evil", "a@example.org; c@evil.example", false},
      {"angle in name", "To: \"$(Evil)\" <a@example.org>\n", "Evil", "x\" <c@evil.example>, \"y", false},
      {"CC added", "To: a@example.org\nCC: $(Evil)\n", "Evil", "c@evil.example, d@evil.example", false},
      {"new line in Subject", "To: a@example.org\nSubject: Hi $(Evil)\n", "Evil", "there\r\nBcc: c@evil.example",
       true},
      {"no recipient", "To: $(Evil)\n", "Evil", "", false},
  };
  int serial = 0;
  for (const auto& c : cases) {
    // Each case works on its own level of data fields, so its Evil value is gone before the next
    // one starts.
    PushDataFields();
    SetLiteralDataField(c.field, c.value, false);
    CMessage message = Compose(std::string("From: sales@example.com\n") + c.headers, "Body\n");
    const std::string folder = queue_ + "-" + std::to_string(++serial);
    PrepareAndQueueMessage(message, folder);
    PopDataFields();
    const auto files = Queued(folder);
    ASSERT_EQ(files.size(), c.queued ? 1u : 0u) << c.name;
    // Just the subject case gets past this line, so the fixed values expected below belong to it.
    if (!c.queued) continue;
    const std::string reading = PythonReading(files.front());
    EXPECT_EQ(PythonLine(reading, "Recipients"), "a@example.org") << c.name;
    EXPECT_EQ(PythonLine(reading, "Bcc"), "<absent>") << c.name;
    // The line break became a single blank, and what looked like a header is now plain subject
    // text.
    EXPECT_EQ(PythonLine(reading, "Subject"), "Hi there Bcc: c@evil.example") << c.name;
    EXPECT_EQ(PythonLine(reading, "Defects"), "") << c.name;
  }
  EXPECT_NE(LogText().find("a data field added an address to To"), std::string::npos);
  EXPECT_NE(LogText().find("a data field added an address to CC"), std::string::npos);
}

// No header line over 998 octets leaves, whichever way a message goes: a one-word subject
// and a sender's one-word name go out as encoded words that read back the same; a kept
// References whose one identifier is longer than a line is left out, with a WARNING.
TEST_F(PrepareMessageTest, HeaderFieldsTooLongForALineOfMailAreWrittenShortOrLeftOut) {
  CMailingList list = GetMailingLists().GetAt(GetMailingLists().Add());
  // One word without a blank, so the line cannot be folded anywhere inside it.
  const std::string subject(1500, 's');
  const std::string name(1100, 'n');
  // 1 + 1100 + 13 = 1114 octets, more than the 998 a line may have. An identifier cannot be
  // written as encoded words, so the field can only be left out.
  const std::string identifier = "<" + std::string(1100, 'r') + "@example.org>";
  const CMessage received = Compose("From: \"" + name + "\" <joe@example.org>\nTo: info@example.com\nSubject: " +
                                    subject + "\nMessage-ID: <question@example.org>\nReferences: " + identifier +
                                    "\nIn-Reply-To: " + identifier + "\nX-Note: " + std::string(1200, 'x') + "\n");
  const CMessage response = Compose("From: \"Sales\" <sales@example.com>\nSubject: Re: $(Original-Subject)\n");
  const struct {
    const char* way;
    // Sends the message its own way into the folder it is given, so the checks in the loop are the
    // same for both ways.
    std::function<void(const std::string&)> queue;
    const char* subject;  // as read back, "" for the received one
    const char* to;
    const char* leftOut;  // the fields left out
  } cases[] = {
      {"a reply",
       [&](const std::string& q) {
         // The rules take the sender's name from the received message.
         PushDataFields();
         SetLiteralDataField("Name", name, false);
         SendReply(received, response, list, "Rule: Answer", q);
         PopDataFields();
       },
       "Re: ", "joe@example.org", ""},
      {"a redirect",
       [&](const std::string& q) {
         // A copy, since the redirect changes the message it is given and received is shared by
         // both cases.
         CMessage looping(received);
         RedirectLoopingMessage(looping, "desk@example.net", q);
       },
       "", "desk@example.net", "In-Reply-To References"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    // Emptied for each way, so a warning found below cannot come from the one before.
    std::filesystem::remove(GetEventLogPath());
    const std::string folder = queue_ + "-long-" + std::to_string(++serial);
    c.queue(folder);
    const auto files = Queued(folder);
    ASSERT_EQ(files.size(), 1u) << LogText();
    const std::string text = ReadText(files.front());
    size_t longest = 0;
    // Measures the lines without their CR LF. When no line end is left, find gives npos and min
    // turns it into the text's size, so the last piece is measured too and the loop ends.
    for (size_t start = 0, end; start < text.size(); start = end + 2) {
      end = std::min(text.find("\r\n", start), text.size());
      longest = std::max(longest, end - start);
    }
    EXPECT_LE(longest, kMaxMailLineOctets);
    const std::string reading = PythonReading(files.front());
    EXPECT_EQ(PythonLine(reading, "Subject"), c.subject + subject);
    EXPECT_EQ(PythonLine(reading, "Recipients"), c.to);
    EXPECT_EQ(PythonLine(reading, "Defects"), "") << reading;
    std::string leftOut;
    // The names are joined in this order, which the expected text must follow. A field counts as
    // left out only if the reader finds it absent, and then the log must hold a warning that names
    // it.
    for (const char* field : {"In-Reply-To", "References"}) {
      if (PythonLine(reading, field) != "<absent>") continue;
      leftOut += (leftOut.empty() ? "" : " ") + std::string(field);
      EXPECT_NE(LogText().find("[WARNING]     The header field \"" + std::string(field) + "\" of the message \""),
                std::string::npos)
          << LogText();
    }
    EXPECT_EQ(leftOut, c.leftOut);
  }
  // The reply names its sender by the long name, the redirect keeps the long note; both
  // read back whole. (Python's reader puts a blank between the words of a name.)
  CMessage reply;
  // The folders are numbered in the order of the cases: 1 is the reply, 2 the redirect.
  ASSERT_TRUE(reply.LoadFromFile(Queued(queue_ + "-long-1").front().string()));
  EXPECT_EQ(reply.GetToName(), name);
  EXPECT_EQ(PythonLine(PythonReading(Queued(queue_ + "-long-2").front()), "X-Note"), std::string(1200, 'x'));
}

TEST_F(PrepareMessageTest, EveryWayOutLeavesUnderANewIdentifierOfItsSendersDomain) {
  CMailingList list = GetMailingLists().GetAt(GetMailingLists().Add());
  std::unique_ptr<CMembers> members = list.GetMembers();
  CMember ann = members->GetAt(members->Add("ann@example.org", "Ann Lee"));
  members->Add("bob@example.org", "");
  // Each brings an identifier of its own, spelled as others spell the field.
  const CMessage composed = Compose("From: \"Sales\" <sales@Example.com>\nSubject: News\n"
                                    "Message-ID: <stale-1@elsewhere.example>\nMessage-Id: <stale-2@elsewhere.example>\n");
  const CMessage received = Compose("From: \"Joe Public\" <joe@example.org>\nTo: info@example.com\nSubject: Hi\n"
                                    "Message-ID: <question@example.org>\n");
  struct Case {
    const char* way;
    std::function<void(const std::string&)> queue;
    // How many files must be queued: one per recipient, so two for the broadcast to Ann and Bob
    // and two for the pair of addresses.
    size_t messages;
    // The domain of the From address with its capitals kept. The redirect keeps the received
    // sender, so its identifier is in example.org.
    const char* domain;
  } const cases[] = {
      {"a reply", [&](const std::string& q) { SendReply(received, composed, list, "Rule: Answer", q); }, 1,
       "Example.com"},
      {"a redirect",
       [&](const std::string& q) {
         CMessage looping(received);
         RedirectLoopingMessage(looping, "desk@example.net", q);
       },
       1, "example.org"},
      {"a copy for one prospect", [&](const std::string& q) { SendMessageToMember(composed, list, ann, q); }, 1,
       "Example.com"},
      {"a broadcast", [&](const std::string& q) { SendMessageToListMembers(composed, list, true, false, q); }, 2,
       "Example.com"},
      {"copies for addresses",
       [&](const std::string& q) { SendMessageToAddresses(composed, {"a@example.net", "b@example.net"}, list, q); }, 2,
       "Example.com"},
  };
  std::set<std::string> identifiers;
  for (const Case& c : cases) {
    // The number of identifiers so far grows with every case that passes, so it gives each way a
    // folder of its own: 0, 1, 2, 3 and 5.
    const std::string folder = queue_ + "-" + std::to_string(identifiers.size());
    c.queue(folder);
    const auto files = Queued(folder);
    ASSERT_EQ(files.size(), c.messages) << c.way;
    for (const auto& file : files) {
      const std::string id = PythonLine(PythonReading(file), "Message-ID");
      // Time-like details are left open: the pattern asks for hexadecimal digits, a dot, 32 more
      // hexadecimal digits and the expected domain.
      EXPECT_TRUE(std::regex_match(id, std::regex(std::string(R"(<[0-9a-f]+\.[0-9a-f]{32}@)") + c.domain + ">")))
          << c.way << ": " << id;
      // The set spans all the ways, so an identifier shared by two copies of one broadcast or by
      // two different ways fails here.
      EXPECT_TRUE(identifiers.insert(id).second) << c.way << ": " << id << " was used before";
      // Searches the raw file, so a stale identifier is found under either spelling of the field,
      // even if the reader shows only the new one.
      EXPECT_EQ(ReadText(file).find("elsewhere.example"), std::string::npos) << c.way;
    }
  }
}

}  // namespace
}  // namespace outgoing_test
