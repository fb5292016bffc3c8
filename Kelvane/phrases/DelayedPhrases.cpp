// Phrases that report a delayed delivery that is still being retried, and notices of an
// outcome that is no failure (code 70).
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

PHRASETABLE DelayedPhrases;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /*  0 */ "... relayed; expect no further notifications"sv,
    /*  1 */ "content-return: allowed"sv,
    /*  2 */ "warning: message still undelivered after | days\015\012will keep trying until message is"sv,
    /*  3 */ "warning: message still undelivered after | day\015\012will keep trying until message is"sv,
    /*  4 */ "warning: message still undelivered after | hours\015\012will keep trying until message is"sv,
    /*  5 */ "warning: message still undelivered after | hour\015\012will keep trying until message is"sv,
    /*  6 */ "warning: message still undelivered after | minutes\015\012will keep trying until message is"sv,
    /*  7 */ "warning: message still undelivered after | minute\015\012will keep trying until message is"sv,
    /*  8 */ "no action is required on your part. delivery attempts will continue for\015\012some time, and this warning may be repeated at intervals if the message\015\012remains undelivered"sv,
    /*  9 */ "unable to deliver to domain for | hours.\015\012will continue trying for | hours."sv,
    /* 10 */ "status: 4.4.1 (persistent transient failure - routing/network: no answer from host)\015\012will-retry-until:"sv,
    /* 11 */ "your message remains in the server queue,\015\012  the server will try to send it again."sv,
    /* 12 */ "message delivery to '<|>' delayed"sv,
    /* 13 */ "your message is delayed\015\012message for domain | delayed at |.\015\012unable to contact domain for | hours.will continue trying for | hours."sv,
    /* 14 */ "e-mail delivery confirmation\015\012----------------------------\015\012\015\012(e) your message was delivered to the following recipient"sv,
    /* 15 */ "your message  has not  been  delivered  after  | hours.  attempts to\015\012deliver your message will continue for a further  | hours."sv,
    /* 16 */ "your message  has not been delivered after | hours.  attempts to\015\012deliver your message will continue for a further | hours."sv,
    /* 17 */ "your message was delivered to the following recipient(s):"sv,
    /* 18 */ "delivery attempts will continue to be made for"sv,
    /* 19 */ "delivery notification: delivery has been delayed"sv,
    /* 20 */ "delivery to the following recipients has been delayed"sv,
    /* 21 */ "the original message is quarantined"sv,
    /* 22 */ "your e-mail has been accepted"sv,
    /* 23 */ "subject: notification-message parts discarded"sv,
    /* 24 */ "unable to contact domain for | hours.|will continue trying for"sv,
    /* 25 */ "primary queue lifetime exceeded; message placed in retry queue"sv,
    /* 26 */ "temporary errors for some recipients persist after|trials of delivery|we will continue to retry"sv,
    /* 27 */ "your message could not be delivered|it will be retried until"sv,
    /* 28 */ "attempts will be made to re-send your e-mail.  each attempt will be | hours apart"sv,
    /* 29 */ "attempts will be made to re-send your e-mail.  each attempt will be | minutes apart"sv,
    /* 30 */ "server will be retry possible number of times"sv,
    /* 31 */ "we will continue to try to deliver your message over the next few days"sv,
    /* 32 */ "we will continue attempts to deliver the message and notify you of its status"sv,
    /* 33 */ "mailenable will keep trying to deliver"sv,
    /* 34 */ "your message has been delayed and is still awaiting delivery"sv,
    /* 35 */ "action: delayed|will-retry-until"sv,
};
static_assert(std::size(kEntries) == 36);

}  // namespace

void DELAYEDPHRASES()
{
    FillPhraseTable(DelayedPhrases, kEntries);
}

}  // namespace kelvane
