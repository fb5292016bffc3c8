// The message properties as read from and written to a composer's message.
#include "Quillora/gui/editdialogs/MessageProperties.h"

#include <gtest/gtest.h>

#include "Quillora/Shared/Mime/MimeMessageComposer.h"

namespace {

// Checks the message property functions in both directions: headers read into importance, return
// path and signature flag, the number mapping between importance and priority, and properties
// written back into a composer whose message is then inspected. Rows that need a message get a
// fresh composer from ComposerWithHeaders, so no row sees another's headers. The header text
// passed in must be empty or end in CRLF, because the From line is appended directly behind it.
CMimeMessageComposer ComposerWithHeaders(const std::string& headers) {
  CMimeMessage message;
  message.Parse(headers + "From: a@example.org\r\nSubject: Hello\r\n\r\nBody\r\n");
  return CMimeMessageComposer(message, CMimeMessageComposer::RecipientEmailAddressList("b@example.org"));
}

TEST(MessageProperties, ReadingMapsEachFieldAsTheSenderUsesIt) {
  struct Case {
    const char* headers;
    int importance;
    const char* returnPath;
    bool signature;
  };
  // Only the exact values 5 and 1 move importance off normal here; 2, "4 (Low)" and a word all
  // fall back to it. The signature flag needs "YES" in capitals.
  const Case cases[] = {
      {"", kImportanceNormal, "", false},
      {"X-Priority: 5\r\n", kImportanceLow, "", false},
      {"X-Priority: 1\r\n", kImportanceHigh, "", false},
      {"X-Priority: 3\r\n", kImportanceNormal, "", false},
      {"X-Priority: 2\r\n", kImportanceNormal, "", false},
      {"X-Priority: 4 (Low)\r\n", kImportanceNormal, "", false},
      {"X-Priority: high\r\n", kImportanceNormal, "", false},
      {"X-Vek-Sender-Override: bounces@example.org\r\n", kImportanceNormal, "bounces@example.org", false},
      {"X-Vek-Should-Sign: YES\r\n", kImportanceNormal, "", true},
      {"X-Vek-Should-Sign: yes\r\n", kImportanceNormal, "", false},
      {"X-Vek-Should-Sign: Yes\r\n", kImportanceNormal, "", false},
      {"X-Vek-Should-Sign: 1\r\n", kImportanceNormal, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    const CMessageProperties properties = ReadMessageProperties(ComposerWithHeaders(c.headers));
    EXPECT_EQ(properties.importance, c.importance);
    EXPECT_EQ(properties.returnPath, c.returnPath);
    EXPECT_EQ(properties.addSignature, c.signature);
  }
}

TEST(MessageProperties, ImportanceAndPriorityMapBothWays) {
  // Just these three values survive a round trip: a priority of 2 reads as normal, so writing it
  // back gives 3.
  const std::pair<int, int> pairs[] = {{kImportanceLow, 5}, {kImportanceNormal, 3}, {kImportanceHigh, 1}};
  for (const auto& [importance, priority] : pairs) {
    EXPECT_EQ(PriorityFromImportance(importance), priority);
    EXPECT_EQ(ImportanceFromPriority(priority), importance);
  }
  // An importance outside the known constants falls back to the normal priority 3.
  EXPECT_EQ(PriorityFromImportance(7), 3);
  EXPECT_EQ(PriorityFromImportance(-1), 3);
}

TEST(MessageProperties, WritingSetsOrRemovesEveryField) {
  struct Case {
    const char* headers;
    // Braced values below run in the order return path, importance, signature; the three strings
    // after them are the headers expected once written, "" meaning absent.
    CMessageProperties written;
    const char* priority;
    const char* senderOverride;
    const char* sign;
  };
  const Case cases[] = {
      // No priority before: normal writes 3 all the same.
      {"", {"", kImportanceNormal, false}, "3", "", ""},
      {"X-Priority: 5\r\n", {"", kImportanceHigh, false}, "1", "", ""},
      {"", {"", kImportanceLow, true}, "5", "", "YES"},
      {"", {"bounces@example.org", kImportanceNormal, false}, "3", "bounces@example.org", ""},
      // A cleared box and an unticked box remove their fields.
      {"X-Vek-Sender-Override: old@example.org\r\nX-Vek-Should-Sign: YES\r\n", {"", kImportanceNormal, false}, "3",
       "", ""},
      // Read as unticked, written back as unticked: the small-letter field goes.
      {"X-Vek-Should-Sign: yes\r\n", {"", kImportanceNormal, false}, "3", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    CMimeMessageComposer composer = ComposerWithHeaders(c.headers);
    WriteMessageProperties(composer, c.written);
    const std::string text = composer.GetMessage().ToString();
    EXPECT_EQ(composer.GetMessage().GetHeader("X-Priority"), c.priority);
    EXPECT_EQ(composer.GetMessage().GetHeader("X-Vek-Sender-Override"), c.senderOverride);
    EXPECT_EQ(composer.GetMessage().GetHeader("X-Vek-Should-Sign"), c.sign);
    // GetHeader answers "" for a missing field, which would look the same as a field left behind
    // with no value, so the serialized text is searched for the name too.
    if (*c.senderOverride == '\0') {
      EXPECT_EQ(text.find("X-Vek-Sender-Override"), std::string::npos) << text;
    }
    if (*c.sign == '\0') {
      EXPECT_EQ(text.find("X-Vek-Should-Sign"), std::string::npos) << text;
    }
    // The rest of the message is untouched.
    EXPECT_EQ(composer.GetMessage().GetSubject(), "Hello");
    // To comes from the recipient given to the composer, not from the parsed headers, so this
    // shows that writing properties leaves the recipient in place.
    EXPECT_EQ(composer.GetMessage().GetHeader("To"), "b@example.org");
  }
}

}  // namespace
