// Texts of delivery failures that give no more specific reason: report subjects, report
// sentences and status fields (code 40).
//
// Generated from the catalogue text and checked against its stated figures; do not retype.
// Entries are Windows-1252 bytes: every byte outside printable ASCII is an octal escape
// (a hex escape would swallow the letters after it, and a literal UTF-8 character would
// never match raw mail). Blanks, CR LF, tabs, typos and "?" stand exactly as received mail
// has them. The order is part of the content: the first entry that matches decides.
#include "Kelvane/phrases/PhraseTables.h"

#include "Kelvane/phrases/PhraseTableFill.h"

#include <iterator>
#include <string_view>

namespace kelvane {

// Holds the general failure texts and loads them into a phrase table. The texts are fixed at
// compile time in kEntries, and the table receives them only through DELIVERYFAILEDPHRASES, so
// that call has to come before a search that should find them. Many entries are bare subject lines
// that can also head a mail with a closer reason: one titled "returned mail" may say "mailbox is
// full" further down, which belongs to another table with its own code. A hit here is therefore
// the less precise answer.
PHRASETABLE DeliveryFailedPhrases;

namespace {

using namespace std::string_view_literals;

// Where one entry is the start of another, the longer one stands first: 34 to 45 come before 46,
// "subject: returned mail", 8 comes before 9, and 47 and 48 before 53. Entries 4, 50 and 51 differ
// only in the blanks after the colon (two, one and four), so tidying the spacing would turn them
// into duplicates. In 24, \334 ends after its three digits, while \xDC would read on through the
// "be" of "bertragung".
constexpr std::string_view kEntries[] = {
    /*  0 */ "action: failed\015\012status: 5.1"sv,
    /*  1 */ "552 requested action not taken:"sv,
    /*  2 */ "folgende adressen schlugen fehl:"sv,
    /*  3 */ "status: 5.0.0"sv,
    /*  4 */ "subject:  undelivered mail"sv,
    /*  5 */ "subject: delivery failure"sv,
    /*  6 */ "subject: delivery notification: delivery has failed"sv,
    /*  7 */ "subject: delivery notification: delivery has timed out and failed"sv,
    /*  8 */ "subject: delivery problems with your mail"sv,
    /*  9 */ "subject: delivery problems"sv,
    /* 10 */ "subject: delivery report (failure)"sv,
    /* 11 */ "subject: delivery status notification (failure)"sv,
    /* 12 */ "subject: delivery-report (failure)"sv,
    /* 13 */ "subject: failed mail"sv,
    /* 14 */ "subject: failure notice"sv,
    /* 15 */ "subject: fw: undeliverable mail"sv,
    /* 16 */ "subject: mail could not be delivered"sv,
    /* 17 */ "subject: mail delivery error"sv,
    /* 18 */ "subject: mail delivery failed: returning message to sender"sv,
    /* 19 */ "subject: mail delivery failure"sv,
    /* 20 */ "subject: mail delivery problem"sv,
    /* 21 */ "subject: mail failed"sv,
    /* 22 */ "subject: mail failure"sv,
    /* 23 */ "subject: mail system error - returned mail"sv,
    /* 24 */ "subject: mail \334bertragung gescheitert"sv,
    /* 25 */ "subject: message delivery failure"sv,
    /* 26 */ "subject: message sent to unknown or unauthorized user"sv,
    /* 27 */ "subject: message status - undeliverable"sv,
    /* 28 */ "subject: message undeliverable"sv,
    /* 29 */ "subject: nondeliverable mail"sv,
    /* 30 */ "subject: non-delivery notification"sv,
    /* 31 */ "subject: please read:  cannot send mail"sv,
    /* 32 */ "subject: problems delivering your mail"sv,
    /* 33 */ "subject: psn mail delivery failed : returning message to sender"sv,
    /* 34 */ "subject: returned mail - nameserver error report"sv,
    /* 35 */ "subject: returned mail - undeliverable address"sv,
    /* 36 */ "subject: returned mail: delivery failed"sv,
    /* 37 */ "subject: returned mail: delivery problems with your mail"sv,
    /* 38 */ "subject: returned mail: error during delivery"sv,
    /* 39 */ "subject: returned mail: host unknown"sv,
    /* 40 */ "subject: returned mail: internal error: error 0"sv,
    /* 41 */ "subject: returned mail: local configuration error"sv,
    /* 42 */ "subject: returned mail: message could not be delivered"sv,
    /* 43 */ "subject: returned mail: service unavailable"sv,
    /* 44 */ "subject: returned mail: unable to deliver mail"sv,
    /* 45 */ "subject: returned mail: user no longer at address:"sv,
    /* 46 */ "subject: returned mail"sv,
    /* 47 */ "subject: undeliverable mail"sv,
    /* 48 */ "subject: undeliverable message"sv,
    /* 49 */ "subject: undelivered email"sv,
    /* 50 */ "subject: undelivered mail"sv,
    /* 51 */ "subject:    undelivered mail"sv,
    /* 52 */ "subject:  undeliverable mail"sv,
    /* 53 */ "subject: undeliverable"sv,
    /* 54 */ "subject: unable to deliver your message"sv,
    /* 55 */ "subject: warning: your email did not go through"sv,
    /* 56 */ "onderwerp: delivery status notification (failure)"sv,
    /* 57 */ "this message could not be delivered to the following recipients:"sv,
    /* 58 */ "unable to deliver mail to some/all recipients."sv,
    /* 59 */ "unable to deliver message to the following address(es)"sv,
    /* 60 */ "----- the following addresses had permanent fatal errors -----"sv,
    /* 61 */ "we are unable to deliver your message one following recipients"sv,
    /* 62 */ "did not reach the following recipient(s):"sv,
    /* 63 */ "+anw-bermittlung an folgende empf+aoq-nger fehlgeschlagen."sv,
    /* 64 */ "this is a permanent error; i've given up. sorry it didn't work out"sv,
    /* 65 */ "an error occurred in the following email"sv,
    /* 66 */ "your mail to|was not delivered."sv,
    /* 67 */ "after one or more unsuccessful delivery attempts the attached message has|been removed from the mail queue on this server."sv,
    /* 68 */ "mailer \"|\" permanently refused service (5xx reply to|helo)"sv,
    /* 69 */ "n\343o foi poss\355vel entregar a sua mensagem"sv,
    /* 70 */ "status:| - undeliverable"sv,
    /* 71 */ "delivery failed; will not continue trying"sv,
    /* 72 */ "returned mail: error during delivery"sv,
    /* 73 */ "dorvurocks"sv,
};
// Stops the build when the list and this number disagree. The easy slip is a missing comma: the
// compiler joins neighbouring string literals, so two entries become one and the count drops from
// 74 to 73. Wording, order and the index comments are not checked.
static_assert(std::size(kEntries) == 74);

}  // namespace

// The only way for the phrases to leave this source, since kEntries is not visible to others.
// There is no run-once guard, so a second call performs the fill again.
void DELIVERYFAILEDPHRASES()
{
    // No separate count is passed, so a new entry needs no change here, only in the size check
    // above.
    FillPhraseTable(DeliveryFailedPhrases, kEntries);
}

}  // namespace kelvane
