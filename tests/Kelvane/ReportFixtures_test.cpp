// Delivery reports as today's mail servers write them, classified by the real
// catalogue through both matchers. The fixtures live among the fuzz seeds, so the
// fuzzer starts from them too. Inline mails cover the rules around them.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Kelvane/BounceCheck.h"
#include "Kelvane/LibraryCatalogue.h"
#include "Kelvane/tools/MailFile.h"

namespace kelvane {
namespace {

const BounceClassifier &Classifier()
{
    static const BounceClassifier classifier = [] {
        BuildPhraseTables();
        return BounceClassifier(LibraryTables());
    }();
    return classifier;
}

std::string Fixture(const char *name)
{
    const char *source = std::getenv("QUILLORA_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/tests/Kelvane/fuzz_seeds/" + name;
    const std::optional<std::string> mail = ReadMailFile(path);
    EXPECT_TRUE(mail.has_value()) << path;
    return mail.value_or(std::string());
}

struct Expected {
    const char *name;
    std::string mail;
    int32_t code;
    const char *address;
};

void ExpectBoth(const Expected &e)
{
    for (PhraseMatching matching : {PhraseMatching::OnePass, PhraseMatching::Literal}) {
        const BounceResult result = Classifier().Check(e.mail, "", matching);
        EXPECT_EQ(result.code, e.code) << e.name;
        EXPECT_EQ(result.address, e.address) << e.name;
    }
}

TEST(TodaysReports, AutoRepliedHeaderLeavesFailuresToTheFailureTables)
{
    const Expected cases[] = {
        {"Exim, mailbox full", Fixture("exim_auto_replied_mailbox_full.eml"), MailboxFull, "bob@example.org"},
        {"Exim, host unreachable", Fixture("exim_auto_replied_host_unreachable.eml"), HostError, "bob@example.org"},
        {"Exim, delay warning", Fixture("exim_auto_replied_delay.eml"), AutoReply, "mailer-daemon@mx.example.net"},
        {"vacation reply", Fixture("vacation_auto_replied.eml"), AutoReply, "carol@example.com"},
        {"failure wording alone on a report without an address",
         "From: MAILER-DAEMON@mx.example.net\r\nAuto-Submitted: auto-replied\r\nSubject: x\r\n\r\nmailbox is full\r\n",
         NoAddressFound, ""},
        {"auto-reply wording beside the header still decides",
         "From: Carol <carol@example.com>\r\nAuto-Submitted: auto-replied\r\nSubject: x\r\n\r\n"
         "I am out of the office.\r\nbob@example.org\r\nmailbox is full\r\n",
         AutoReply, "carol@example.com"},
        {"a table before the auto-reply one is untouched",
         "From: MAILER-DAEMON@mx.example.net\r\nAuto-Submitted: auto-replied\r\nSubject: x\r\n\r\n"
         "<bob@example.org>: 550 5.1.1 user unknown\r\n",
         UserUnknown, "bob@example.org"},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

TEST(TodaysReports, EachRecipientIsChargedWithItsOwnFailure)
{
    const Expected cases[] = {
        {"Postfix, full mailbox first, unknown user second", Fixture("postfix_full_then_unknown.eml"), UserUnknown,
         "dave@example.org"},
        {"the recipient on the phrase's line, not the first of the report",
         "From: MAILER-DAEMON@mx.example.net\r\nSubject: x\r\n\r\n"
         "ann@example.org: 552 5.2.2 over quota\r\nbob@example.org: 550 5.2.2 mailbox is full\r\n",
         MailboxFull, "bob@example.org"},
        {"a phrase line without an address leaves the body search",
         "From: MAILER-DAEMON@mx.example.net\r\nSubject: x\r\n\r\nann@example.org\r\nmailbox is full\r\n",
         MailboxFull, "ann@example.org"},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

// The returned message of a list mailing names the list on its To: line; the failed
// member is only named where the report gives the reason.
TEST(TodaysReports, AReasonOverTwoLinesChargesTheAddressWhereItBegins)
{
    const Expected cases[] = {
        {"RFC 3464 report, reason folded after the status", Fixture("postfix_quota_folded.eml"), MailboxFull,
         "bob@example.org"},
        {"DSN, the 550 line apart from the rest of the reason", Fixture("sendmail_reason_folded.eml"), UserUnknown,
         "carol@example.net"},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

TEST(TodaysReports, AnEllipsisAfterTheAddressIsNotPartOfIt)
{
    const Expected cases[] = {
        {"\"addr... No such user\" below Japanese text", Fixture("iso2022jp_no_such_user.eml"), UserUnknown,
         "bob@example.jp"},
        {"7-bit Japanese text is never taken for an address",
         "From: MAILER-DAEMON@mx.example.jp\r\nSubject: x\r\n\r\n\x1b$B08@h$N%a!<%k\x1b(B\r\nmailbox is full\r\n",
         NoAddressFound, ""},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

}  // namespace
}  // namespace kelvane
