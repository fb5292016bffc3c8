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

// A report whose wording names no address, returning the message the autoresponder
// sent: the notice's sender, its text, the returned message's header lines and what
// follows the returned message.
std::string ReportReturning(const std::string &noticeFrom, const std::string &noticeText,
                            const std::string &returnedHeader, const std::string &after = "")
{
    return "From: " + noticeFrom +
           "\r\nTo: info@shop.example\r\nSubject: Undelivered Mail Returned to Sender\r\n\r\n" + noticeText +
           "Delivery to the following recipient failed permanently: user unknown\r\n\r\n"
           "--- Original message ---\r\n" +
           returnedHeader + "Subject: Your order\r\n\r\nThank you for your order.\r\n" + after;
}

// The notice's sender in most reports below, and the sender fields of the message the
// autoresponder sent.
const std::string Daemon = "Mail Delivery System <MAILER-DAEMON@mx.example.net>";
const std::string ShopSenders = "Return-Path: <bounce@shop.example>\r\nFrom: Shop <info@shop.example>\r\n"
                                "Reply-To: support@shop.example\r\n";

// The recipient line of the returned message names the recipient in a form that is
// no usable address. What is left to guess from never names a sender: not the
// returned message's (the autoresponder's own address, which the engine would then
// treat as failed), nor the notice's own. The failed recipient, or nothing.
TEST(TodaysReports, AFallBackNeverChargesASender)
{
    const Expected cases[] = {
        {"quoted local part with \"..\"", ReportReturning(Daemon, "", ShopSenders + "To: \"john..doe\"@example.com\r\n"),
         NoAddressFound, ""},
        {"'#' in the domain", ReportReturning(Daemon, "", ShopSenders + "To: bob@exa#mple.com\r\n"), NoAddressFound, ""},
        {"no '@'", ReportReturning(Daemon, "", ShopSenders + "To: bob\r\n"), NoAddressFound, ""},
        {"Sender: and a Return-Path: without brackets",
         ReportReturning(Daemon, "", "Return-Path: bounce@shop.example\r\nSender: mailer@shop.example\r\nTo: bob\r\n"),
         NoAddressFound, ""},
        {"a From: folded onto its next line",
         ReportReturning(Daemon, "", "From: \"Shop\"\r\n <info@shop.example>\r\nTo: bob\r\n"), NoAddressFound, ""},
        {"a copy quoted with \">\"", ReportReturning(Daemon, "", "> From: info@shop.example\r\n> To: bob\r\n"),
         NoAddressFound, ""},
        {"the notice's own sender named again in its text",
         ReportReturning("IT Help Desk <helpdesk@corp.example>", "Questions? Write to helpdesk@corp.example.\r\n",
                         "To: bob\r\n"),
         NoAddressFound, ""},
        {"the notice's own recipient named again in its text",
         ReportReturning(Daemon, "They are not accepting mail from info@shop.example:\r\n", "To: bob\r\n"),
         NoAddressFound, ""},
        {"the failed recipient named after the returned message",
         ReportReturning(Daemon, "", ShopSenders + "To: bob\r\n", "Remote server said: <bob@example.org> refused\r\n"),
         UserUnknown, "bob@example.org"},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

// The SMTP transcript line "From: <postmaster@...> RCPT: <recipient@...>" of a qmail
// notice is no header field: the recipient it names is the failed one, not a sender.
TEST(TodaysReports, ATranscriptLineNamesNoSender)
{
    const Expected cases[] = {
        {"qmail, the returned message's recipient line", Fixture("qmail_rcpt_transcript.eml"), DeliveryFailed,
         "bob@example.org"},
        {"qmail, the body when the returned message has no recipient line",
         Fixture("qmail_rcpt_transcript_no_recipient_line.eml"), DeliveryFailed, "carol@example.com"},
        {"the transcript line quoted with \">\"",
         ReportReturning(Daemon, "> <bob@example.org>:\r\n> From: <postmaster@mx.example.net> RCPT: <bob@example.org>\r\n",
                         ShopSenders + "To: bob\r\n"),
         UserUnknown, "bob@example.org"},
        // A sender field keeps its comments, quoted names and further addresses.
        {"a From: with a comment and a second address",
         ReportReturning(Daemon, "", "From: <info@shop.example> (Shop), \"Sales, Shop\" <sales@shop.example>\r\n"
                                     "To: bob\r\n", "Contact info@shop.example or sales@shop.example\r\n"),
         NoAddressFound, ""},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

// A delivery report whose returned message went from the failed address to that same
// address: the notice goes back to it, and the returned message names it as its sender,
// but the report's Final-Recipient (or the notice's X-Failed-Recipients) names it as
// failed, and that settles it.
TEST(TodaysReports, TheReportsFailedRecipientIsTakenThoughItAlsoSentTheMessage)
{
    const Expected cases[] = {
        {"Postfix", Fixture("postfix_sent_to_itself.eml"), UserUnknown, "bob@example.org"},
        {"Sendmail", Fixture("sendmail_sent_to_itself.eml"), DeliveryFailed, "carol@example.net"},
        {"Exim", Fixture("exim_sent_to_itself.eml"), DeliveryFailed, "dave@example.com"},
        {"a notice that names nobody as failed still charges no sender",
         ReportReturning("MAILER-DAEMON@mx.example.net", "", "From: info@shop.example\r\nTo: info@shop.example\r\n"),
         NoAddressFound, ""},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

// The returned message of a mailing carries the list's own mailboxes in its List-*
// fields: none of them is ever the member whose delivery failed.
TEST(TodaysReports, AListsMailboxesAreNeverTheFailedRecipient)
{
    const std::string after = "Remote server said: <bob@example.org> refused\r\n";
    const Expected cases[] = {
        {"Postfix, a recipient with a quoted local part", Fixture("postfix_list_unsubscribe.eml"), NoAddressFound, ""},
        {"List-Unsubscribe before the failed recipient",
         ReportReturning(Daemon, "",
                         ShopSenders + "To: bob\r\nList-Unsubscribe: <mailto:leave-7f3a@lists.shop.example?subject=u>\r\n",
                         after),
         UserUnknown, "bob@example.org"},
        {"its mailto on a folded line",
         ReportReturning(Daemon, "",
                         ShopSenders + "To: bob\r\nList-Unsubscribe: <https://lists.shop.example/leave/7f3a>,\r\n"
                                   "\t<mailto:leave-7f3a@lists.shop.example>\r\n",
                         after),
         UserUnknown, "bob@example.org"},
        {"List-Post, List-Help, List-Owner",
         ReportReturning(Daemon, "",
                         ShopSenders + "To: bob\r\nList-Post: <mailto:offers@lists.shop.example>\r\n"
                                   "List-Help: <mailto:offers-request@lists.shop.example?subject=help>\r\n"
                                   "List-Owner: <mailto:offers-owner@lists.shop.example>\r\n"),
         NoAddressFound, ""},
        {"the list's address on the recipient line",
         ReportReturning(Daemon, "",
                         ShopSenders + "To: offers@lists.shop.example\r\nList-Post: <mailto:offers@lists.shop.example>\r\n",
                         after),
         UserUnknown, "bob@example.org"},
        {"a copy quoted with \">\"",
         ReportReturning(Daemon, "", "> From: info@shop.example\r\n> To: bob\r\n"
                                     "> List-Subscribe: <mailto:offers-join@lists.shop.example>\r\n"),
         NoAddressFound, ""},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

// The recipient line that follows the deciding phrase may name the sender of the
// returned message: the notice's own To: line when the returned message has none, or a
// mailing sent to the autoresponder's own address with its recipients hidden. Taking it
// would report the autoresponder's own address as failed.
TEST(TodaysReports, ARecipientLineThatNamesASenderIsPassedOver)
{
    const Expected cases[] = {
        {"the notice's own To: line, after the subject that decides",
         "From: " + Daemon + "\r\nSubject: Delivery failure\r\nTo: Shop <info@shop.example>\r\n\r\n"
                             "Your message could not be delivered.\r\n\r\n" +
             ShopSenders + "Subject: Your order\r\n\r\nThank you for your order.\r\n",
         NoAddressFound, ""},
        {"a mailing to the sender's own address",
         ReportReturning(Daemon, "", ShopSenders + "To: Shop <info@shop.example>\r\n",
                         "Remote server said: <bob@example.org> refused\r\n"),
         UserUnknown, "bob@example.org"},
        {"a mailing to the sender's reply address", ReportReturning(Daemon, "", ShopSenders + "To: support@shop.example\r\n"),
         NoAddressFound, ""},
    };
    for (const Expected &e : cases)
        ExpectBoth(e);
}

}  // namespace
}  // namespace kelvane
