// Phrases that report a sending server found on a blocking list (code 51).
//
// Generated from the catalogue text and checked against its stated figures; do not retype.
// Entries are Windows-1252 bytes: every byte outside printable ASCII is an octal escape
// (a hex escape would swallow the letters after it, and a literal UTF-8 character would
// never match raw mail). Blanks, CR LF, tabs, typos and "?" stand exactly as received mail
// has them. The order is part of the content: the first entry that matches decides.
//
// Entries that embed a host name, a domain or a mailbox name take it from
// Kelvane/ProviderSettings.h.
#include "Kelvane/phrases/PhraseTables.h"

#include "Kelvane/ProviderSettings.h"
#include "Kelvane/phrases/PhraseTableFill.h"

#include <iterator>
#include <string_view>

namespace kelvane {

PHRASETABLE BlacklistPhrases;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /*  0 */ "550 [" KELVANE_SPAMCOP_LOOKUP_ZONE "]"sv,
    /*  1 */ " - " KELVANE_SPAMCOP_DOMAIN ""sv,
    /*  2 */ "(deny)|(" KELVANE_SPAMCOP_LOOKUP_ZONE ")"sv,
    /*  3 */ "anti-spam policy (" KELVANE_SPAMCOP_DOMAIN ")"sv,
    /*  4 */ "blacklist " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /*  5 */ "blacklist at " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /*  6 */ "blacklisted by " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /*  7 */ "blocked by " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /*  8 */ "blocked using " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /*  9 */ "denied by spamcop"sv,
    /* 10 */ "found in " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 11 */ "found at " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 12 */ "http://" KELVANE_SPAMCOP_DOMAIN "/bl.shtml"sv,
    /* 13 */ "http://" KELVANE_SPAMCOP_DOMAIN "/w3m?"sv,
    /* 14 */ "http://" KELVANE_SPAMCOP_WEB_HOST "/bl.shtml"sv,
    /* 15 */ "http://" KELVANE_SPAMCOP_WEB_HOST "/w3m?"sv,
    /* 16 */ "listed at " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 17 */ "listed at " KELVANE_SPAMCOP_DOMAIN ""sv,
    /* 18 */ "listed in " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 19 */ "listed in " KELVANE_SPAMCOP_DOMAIN ""sv,
    /* 20 */ "rbl (" KELVANE_SPAMCOP_LOOKUP_ZONE ")"sv,
    /* 21 */ "rbl " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 22 */ "refused by|" KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 23 */ "see <url:http://" KELVANE_SPAMCOP_WEB_HOST ">"sv,
    /* 24 */ "see " KELVANE_SPAMCOP_WEB_HOST ""sv,
    /* 25 */ "see " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 26 */ "see http://" KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 27 */ "see http://" KELVANE_SPAMCOP_DOMAIN ""sv,
    /* 28 */ "see http://" KELVANE_SPAMCOP_WEB_HOST ""sv,
    /* 29 */ "see rbl server " KELVANE_SPAMCOP_LOOKUP_ZONE ""sv,
    /* 30 */ "550 5.0.0 <|>... we don't accept spam! check http://" KELVANE_ANTISPAM_SITE_DOMAIN ""sv,
    /* 31 */ "550 5.0.0 <|>... known spammer"sv,
    /* 32 */ "550 5.0.0 <|>... dont spam!"sv,
    /* 33 */ "550 5.7.1 *** we do not accept spam ***"sv,
    /* 34 */ "550|blocked by " KELVANE_PROVIDER_BLACKLIST_HOST ". -> inquire at " KELVANE_PROVIDER_ABUSE_ADDRESS ""sv,
    /* 35 */ "550 administrative prohibition -- access from your ip address"sv,
    /* 36 */ "550 sa-blacklist"sv,
    /* 37 */ "550 spam list"sv,
    /* 38 */ "553 5.0.0 <|>... rejected - spammers are not welcome here"sv,
    /* 39 */ "553 5.3.0 reject known spam source"sv,
    /* 40 */ "553 5.3.0 reject network blocked due to spam abuse"sv,
    /* 41 */ "554 5.7.1 domain of | is blacklisted"sv,
    /* 42 */ "554 <|>: sender address rejected: your address appears to be that of a spammer"sv,
    /* 43 */ "554 service unavailable; client host [|] blocked using blackholes"sv,
    /* 44 */ "554 service unavailable; client host [|] blocked using dynablock"sv,
    /* 45 */ "554 spam-relay detected"sv,
    /* 46 */ "554 we don't accept mail from spammers"sv,
    /* 47 */ "571 go away"sv,
    /* 48 */ "... go away spammer... relaying denied"sv,
    /* 49 */ "aol indicates|server has been repeatedly used to transmit unsolicited"sv,
    /* 50 */ "blacklist database and was therefore refused"sv,
    /* 51 */ "blocked for abuse"sv,
    /* 52 */ "blocked potential spam site"sv,
    /* 53 */ "direct your system administrator to - http://" KELVANE_BLOCKING_LIST_SITE_DOMAIN ""sv,
    /* 54 */ "host computers listed in the mail headers|is on our blocking list"sv,
    /* 55 */ "host detected by rbl"sv,
    /* 56 */ "refused: spam site"sv,
    /* 57 */ "sorry... connection denied. rbl listed."sv,
    /* 58 */ "the address | is a known spam site and not allowed on this mail server"sv,
    /* 59 */ "permanent error involving remote host|your message has been flagged as spam"sv,
    /* 60 */ "identified by our automated email routing system as unsolicited commercial email"sv,
    /* 61 */ "originating mail server is a known source of spam"sv,
    /* 62 */ "tarpitting active for"sv,
    /* 63 */ "your host [|] is blacklisted"sv,
    /* 64 */ "mail server|appears to be blacklisted"sv,
};
static_assert(std::size(kEntries) == 65);

}  // namespace

void BLACKLISTPHRASES()
{
    FillPhraseTable(BlacklistPhrases, kEntries);
}

}  // namespace kelvane
