// Phrases that report a refused sender, sending server or message (code 50).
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

// Supplies the wordings behind code 50 from a compile-time array, which BLOCKEDPHRASES passes to
// FillPhraseTable to fill this global. The array is local to the file, so other code gets at the
// entries only through the global, and only after that call. A PhraseMatcher takes in the parts of
// its tables when it is constructed, so the fill has to come first. Matching runs on the
// lower-cased prepared text, so a capital letter in an entry would keep it from ever matching.
PHRASETABLE BlockedPhrases;

namespace {

using namespace std::string_view_literals;

// A "|" splits an entry into parts that must all occur, in any order and at any distance; blanks
// beside the bar belong to the parts. Entry 37 thus has three: "500 (connect to ", " [" and "]:
// connection refused)". The reported position is that of the first part. Order matters where one
// entry contains another: a text that starts with entry 16 also holds entry 39, but entry 16
// decides and gives position 1 instead of 26. The closing bracket keeps "(hvu:fo)" from matching
// inside "(hvu:fo2)", so those two do not depend on their order.
constexpr std::string_view kEntries[] = {
    /*   0 */ "... email blocked for"sv,
    /*   1 */ "... rejected"sv,
    /*   2 */ ": this message is not welcome"sv,
    /*   3 */ "505 authentication required"sv,
    /*   4 */ "521 server does not accept mail"sv,
    /*   5 */ "550 access denied"sv,
    /*   6 */ "550 administrative prohibition"sv,
    /*   7 */ "550 blocked"sv,
    /*   8 */ "550 \"|\" is not accepting mail from this sender"sv,
    /*   9 */ "550 delivery not authorized, message refused"sv,
    /*  10 */ "550 denied by policy"sv,
    /*  11 */ "550 message refused by peer"sv,
    /*  12 */ "550 mail from|refused"sv,
    /*  13 */ "550 mail from | rejected: administrative prohibition"sv,
    /*  14 */ "550 rejected: administrative prohibition (no ip address found for"sv,
    /*  15 */ "550 sorry, this user does not accept any mail from you"sv,
    /*  16 */ "550 this system has been configured to reject your mail"sv,
    /*  17 */ "550 this system is configured to reject mail from"sv,
    /*  18 */ "550 you are not permitted to send mail"sv,
    /*  19 */ "553 blocked"sv,
    /*  20 */ "553 sorry, that domain isn't in my list of allowed rcpthosts"sv,
    /*  21 */ "553 | mail from | rejected"sv,
    /*  22 */ "553 sorry, your envelope sender is in my badmailfrom list"sv,
    /*  23 */ "554 denied"sv,
    /*  24 */ "554 mail for | rejected"sv,
    /*  25 */ "554 rejected by final destination"sv,
    /*  26 */ "571 mail from|refused"sv,
    /*  27 */ "5.0.0 access denied"sv,
    /*  28 */ "5.1.0 sender denied"sv,
    /*  29 */ "5.3.0 deny"sv,
    /*  30 */ "5.4.4 (illegal host/domain name found)"sv,
    /*  31 */ "5.6.0 message rejected"sv,
    /*  32 */ "5.7.1 access denied"sv,
    /*  33 */ "5.7.1 helo greeting | suspect"sv,
    /*  34 */ "5.7.1 please use a fully qualified domain name when saying helo"sv,
    /*  35 */ "violation of our external e-mail policy"sv,
    /*  36 */ "<smtp |>: expired after | days, problem was: connect: connection refused"sv,
    /*  37 */ "500 (connect to | [|]: connection refused)"sv,
    /*  38 */ "blocked by netease"sv,
    /*  39 */ "configured to reject your mail"sv,
    /*  40 */ "configured to reject e-mail from your domain"sv,
    /*  41 */ "connection refused:\015\012    retry timeout exceeded"sv,
    /*  42 */ "connection refused to: "sv,
    /*  43 */ "connection refused by"sv,
    /*  44 */ "email from mailserver at|is refused"sv,
    /*  45 */ "email rejected by \"esc 11 spam blocker\""sv,
    /*  46 */ "has been blocked"sv,
    /*  47 */ "in orbs recent cache"sv,
    /*  48 */ "mailmarshal rule: incoming"sv,
    /*  49 */ "message refused"sv,
    /*  50 */ "message release code:  mmrelcode"sv,
    /*  51 */ "message has been identified as spam"sv,
    /*  52 */ "no email from this address permitted"sv,
    /*  53 */ "no thank you:|rejected: mail refused"sv,
    /*  54 */ "no thank you rejected:|mail refused"sv,
    /*  55 */ "policy rejection on the target address"sv,
    /*  56 */ "recipient address rejected: blocked"sv,
    /*  57 */ "recipient is not listed in to or cc field"sv,
    /*  58 */ "refused by blackhole site"sv,
    /*  59 */ "rejected missing date"sv,
    /*  60 */ "rejected by our spam filter"sv,
    /*  61 */ "remote host said: 421 | connection refused from [|i'm not going to try again"sv,
    /*  62 */ "status of \"wsaeconnrefused\""sv,
    /*  63 */ "subject: message blocked due to policy"sv,
    /*  64 */ "subject: your e-mail was blocked"sv,
    /*  65 */ "subject: your email was blocked"sv,
    /*  66 */ "subject: your message was blocked"sv,
    /*  67 */ "the mail server at | rejected"sv,
    /*  68 */ "this message was blocked due to the security policy"sv,
    /*  69 */ "if you feel that your message was inappropriately blocked"sv,
    /*  70 */ ": client host rejected: access denied"sv,
    /*  71 */ "helo command rejected: need fully-qualified hostname"sv,
    /*  72 */ "(rtr:bb)"sv,
    /*  73 */ "(rtr:rd)"sv,
    /*  74 */ "(rtr:sc)"sv,
    /*  75 */ "(rtr:du)"sv,
    /*  76 */ "(rtr:ge)"sv,
    /*  77 */ "(rtr:bl)"sv,
    /*  78 */ "(rtr:op)"sv,
    /*  79 */ "(rtr:or)"sv,
    /*  80 */ "(hvu:b1)"sv,
    /*  81 */ "(hvu:b2)"sv,
    /*  82 */ "(hvu:b3)"sv,
    /*  83 */ "(hvu:b4)"sv,
    /*  84 */ "(hvu:sr)"sv,
    /*  85 */ "(hvu:nr)"sv,
    /*  86 */ "(hvu:fo)"sv,
    /*  87 */ "(hvu:fo2)"sv,
    /*  88 */ "(rly:b1)"sv,
    /*  89 */ "(rly:b2)"sv,
    /*  90 */ "(rly:b3)"sv,
    /*  91 */ "(rly:bd)"sv,
    /*  92 */ "(rly:cs)"sv,
    /*  93 */ "(rly:cs2)"sv,
    /*  94 */ "(rly:cs3)"sv,
    /*  95 */ "(rly:fa)"sv,
    /*  96 */ "(rly:h1)"sv,
    /*  97 */ "(isp:b2)"sv,
    /*  98 */ "(isp:b3)"sv,
    /*  99 */ "(isp:b4)"sv,
    /* 100 */ "(htm:b1)"sv,
    /* 101 */ "(htm:b2)"sv,
    /* 102 */ "(fsv:b2)"sv,
    /* 103 */ "(sdi:t1)"sv,
};
// Stops the build when an entry is added or dropped without changing the count. It also catches a
// forgotten comma, since the compiler joins two adjacent literals into one entry and the count
// falls to 103. Swapped or altered entries pass unnoticed, so the index comments, which run from 0
// to 103, must be kept in step by hand.
static_assert(std::size(kEntries) == 104);

}  // namespace

// Call this before anything reads BlockedPhrases. It writes to a global without a lock, so it must
// not run while another thread is reading the table.
void BLOCKEDPHRASES()
{
    FillPhraseTable(BlockedPhrases, kEntries);
}

}  // namespace kelvane
