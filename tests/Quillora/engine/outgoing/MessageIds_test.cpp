// Message identifiers: ours are unique and in the sending domain; identifiers taken from
// received mail pass only when well formed, so nothing of them can add a line, break the
// field or name a data field; the References of a reply keep one line.
#include "Quillora/engine/outgoing/MessageIds.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Quillora/Shared/Mime/MimeMessage.h"

namespace {

TEST(MessageIds, OursAreUniqueAndInTheDomainOfThePlainSendingAddress) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(NewMessageId("desk@Sales.Example.com")).second);
  const std::string id = *seen.begin();
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(<[0-9a-f]+\.[0-9a-f]{32}@Sales\.Example\.com>)"))) << id;
  // No usable domain: the host's name, which is one too.
  for (const char* address : {"", "nobody", "a@", "a@b..c", "a@[1.2.3.4]", "a@exa mple.com", "a@-x.$(Secret)"}) {
    const std::string other = NewMessageId(address);
    EXPECT_EQ(ParseMessageIds(other), std::vector<std::string>{other}) << address;
    EXPECT_EQ(other.find("$("), std::string::npos) << address;
  }
}

TEST(MessageIds, OnlyWellFormedIdentifiersAreTakenFromReceivedMail) {
  const struct {
    const char* value;
    std::vector<std::string> ids;
  } cases[] = {
      {"<a.b@example.org>", {"<a.b@example.org>"}},
      {" (comment) <1@x>\n\t<2@[10.0.0.1]> <3@y>", {"<1@x>", "<2@[10.0.0.1]>", "<3@y>"}},
      {"<$$weird!#%&'*+/=?^_`{|}~-@host>", {"<$$weird!#%&'*+/=?^_`{|}~-@host>"}},
      {"<no-at-sign>", {}},
      {"<two@at@signs>", {}},
      {"<@host>", {}},
      {"<a@>", {}},
      {"<a b@host>", {}},
      {"<a@host>\r\nBcc: victim@example.net <b@host>", {"<a@host>", "<b@host>"}},
      {"<$(Secret)@host>", {}},
      {"<a@[$(Secret)]>", {}},
      {"<\"quoted\"@host>", {}},
      {"<a@host", {}},
      {"no brackets@host", {}},
      {"<<a@host>>", {"<a@host>"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMessageIds(c.value), c.ids) << c.value;
  EXPECT_TRUE(ParseMessageIds("<" + std::string(250, 'a') + "@host>").empty());
}

CMimeMessage Answered(const std::string& headers) {
  CMimeMessage message;
  message.Parse(headers + "Subject: Question\n\nBody\n");
  return message;
}

TEST(MessageIds, AReplyNamesTheAnsweredMessageAndItsChainOnOneLine) {
  const struct {
    const char* headers;
    const char* inReplyTo;
    const char* references;
  } cases[] = {
      {"Message-ID: <q@x>\n", "<q@x>", "<q@x>"},
      {"Message-ID: <q@x>\nReferences: <1@x> <2@x>\n", "<q@x>", "<1@x> <2@x> <q@x>"},
      {"Message-ID: <q@x>\nIn-Reply-To: <p@x>\n", "<q@x>", "<p@x> <q@x>"},
      // Two identifiers in In-Reply-To say nothing certain about the chain.
      {"Message-ID: <q@x>\nIn-Reply-To: <p@x> <o@x>\n", "<q@x>", "<q@x>"},
      {"References: <1@x>\n", "", "<1@x>"},
      {"Message-ID: broken\n", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    CMimeMessage reply;
    reply.Parse("In-Reply-To: <stale@template>\nAuto-Submitted: no\nAuto-Submitted: no\nSubject: Re\n\nText\n");
    MarkAsReplyTo(Answered(c.headers), reply);
    EXPECT_EQ(reply.GetHeader("In-Reply-To"), c.inReplyTo) << c.headers;
    EXPECT_EQ(reply.GetHeader("References"), c.references) << c.headers;
    EXPECT_EQ(reply.GetHeader("Auto-Submitted"), "auto-replied") << c.headers;
    EXPECT_EQ(reply.ToString().find("Auto-Submitted: no"), std::string::npos) << c.headers;
  }

  // A chain longer than a line keeps its first identifier and the newest ones.
  std::string chain;
  for (int i = 0; i < 60; ++i) chain += "<message-number-" + std::to_string(i) + "@chain.example.org> ";
  CMimeMessage reply;
  MarkAsReplyTo(Answered("Message-ID: <last@x>\nReferences: " + chain + "\n"), reply);
  const std::string references = reply.GetHeader("References");
  EXPECT_LE(references.size() + 12, 998u);
  EXPECT_EQ(references.rfind("<message-number-0@chain.example.org> ", 0), 0u) << references;
  EXPECT_NE(references.find("<message-number-59@chain.example.org> <last@x>"), std::string::npos) << references;
  EXPECT_EQ(references.find("<message-number-1@chain.example.org>"), std::string::npos) << references;
}

}  // namespace
