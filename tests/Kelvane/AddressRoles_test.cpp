// Which addresses the fall-backs of the address search pass over: the fields that
// name them, where those fields may stand, and what counts as the same address.
#include <string>

#include <gtest/gtest.h>

#include "Kelvane/AddressRoles.h"

namespace kelvane {
namespace {

TEST(AddressRoles, FieldsThatRuleAnAddressOut)
{
    const struct {
        const char *name;
        std::string text;
        bool rulesOut;
    } cases[] = {
        {"a From: line in the body", "h: x\r\n\r\ntext\r\nfrom: a@x.y\r\n", true},
        {"Sender:, Reply-To:, Return-Path:", "h: x\r\n\r\nsender: b@x.y\r\nreply-to: c@x.y\r\nreturn-path: <a@x.y>\r\n",
         true},
        {"another letter case", "h: x\r\n\r\nFROM: A@X.Y\r\n", true},
        {"folded", "h: x\r\n\r\nfrom: \"shop\"\r\n <a@x.y>\r\n", true},
        {"a copy indented and quoted", "h: x\r\n\r\n  > > from: a@x.y\r\n", true},
        {"lines ending in bare CR", "h: x\r\rfrom: a@x.y\rto: b@x.y\r", true},
        {"lines ending in bare LF", "h: x\n\nfrom: a@x.y\n", true},
        {"a comment and a second address", "from: \"s, t\" <s@x.y> (shop), a@x.y (me)\r\n", true},
        {"the notice's own To:", "from: d@x.y\r\nto: a@x.y\r\n\r\nbody\r\n", true},
        {"the notice's own Delivered-To:", "delivered-to: a@x.y\r\n\r\nbody\r\n", true},
        {"a To: below the notice's header block", "h: x\r\n\r\nto: a@x.y\r\n", false},
        {"a list's address", "h: x\r\n\r\nlist-post: <mailto:a@x.y>\r\n", true},
        {"a list's mailto with a subject, folded",
         "h: x\r\n\r\nlist-unsubscribe: <https://x.y/u>,\r\n\t<mailto:a@x.y?subject=unsubscribe>\r\n", true},
        {"no field name after \"list-\"", "h: x\r\n\r\nlist-: a@x.y\r\nlisten: a@x.y\r\n", false},
        {"an SMTP transcript line", "h: x\r\n\r\nfrom: <p@x.y> rcpt: <a@x.y>\r\n", false},
        {"a longer local part", "h: x\r\n\r\nfrom: ja@x.y\r\n", false},
        {"a longer domain", "h: x\r\n\r\nfrom: a@x.y.z\r\n", false},
        {"a dot that ends a sentence", "h: x\r\n\r\nfrom: a@x.y.\r\n", true},
        {"in apostrophes", "h: x\r\n\r\nfrom: 'a@x.y'\r\n", true},
        {"named as failed as well", "from: a@x.y\r\n\r\nfinal-recipient: rfc822; a@x.y\r\n", false},
        {"named as failed in the notice's header",
         "x-failed-recipients: a@x.y\r\nto: a@x.y\r\n\r\nlist-post: <mailto:a@x.y>\r\n", false},
        {"another address named as failed", "from: a@x.y\r\n\r\noriginal-recipient: rfc822;b@x.y\r\n", true},
        {"named nowhere", "h: x\r\n\r\nsubject: a@x.y\r\n", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddressRoles(c.text).RulesOut("a@x.y"), c.rulesOut) << c.name;
}

// Every From: line a new address: each look-up stays cheap however many there are.
TEST(AddressRoles, ManyFieldsCostOnePass)
{
    std::string text = "h: x\r\n\r\n";
    // A line takes at most 18 bytes up to s99999, so those 100,000 lines fill under 1.8 MB and
    // every address looked up in the loop below stands in the text.
    for (int i = 0; text.size() < 4u * 1000u * 1000u; ++i)
        text += "from: s" + std::to_string(i) + "@x.y\r\n";
    const AddressRoles roles(text);
    int ruledOut = 0;
    for (int i = 0; i < 100000; ++i)
        ruledOut += roles.RulesOut("s" + std::to_string(i) + "@x.y") ? 1 : 0;
    EXPECT_EQ(ruledOut, 100000);
    // An address that no line holds, so that a RulesOut that said yes to everything would fail.
    EXPECT_FALSE(roles.RulesOut("t@x.y"));
}

}  // namespace
}  // namespace kelvane
