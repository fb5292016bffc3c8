// Phrases that report a refusal to relay (code 54).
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

PHRASETABLE RelayDeniedPhrases;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /*  0 */ "...  relaying denied"sv,
    /*  1 */ "... refused to relay"sv,
    /*  2 */ "... relay attempt failed"sv,
    /*  3 */ "... relaying denied"sv,
    /*  4 */ "... request for relaying, denied"sv,
    /*  5 */ "... smtp relay denied"sv,
    /*  6 */ "... we do not relay"sv,
    /*  7 */ "... | relaying denied"sv,
    /*  8 */ "...relaying denied"sv,
    /*  9 */ "...relaying_denied"sv,
    /* 10 */ ": recipient address rejected: relay access denied"sv,
    /* 11 */ ": relay access denied"sv,
    /* 12 */ "5.7.1 mail relay not allowed at this server"sv,
    /* 13 */ "5.7.1 relay restricted"sv,
    /* 14 */ "501 5.7.1 this system is not configured to relay mail"sv,
    /* 15 */ "550 5.7.1 relaying not permitted"sv,
    /* 16 */ "550 5.7.1 unable to relay for"sv,
    /* 17 */ "550 5.7.1 you are not allowed to relay:"sv,
    /* 18 */ "550 no relaying"sv,
    /* 19 */ "550 not local host"sv,
    /* 20 */ "550 relay deny"sv,
    /* 21 */ "550 relay not permitted"sv,
    /* 22 */ "550 relaying denied"sv,
    /* 23 */ "550 relaying is prohibited"sv,
    /* 24 */ "550 unable to relay for"sv,
    /* 25 */ "550 user not local"sv,
    /* 26 */ "551 relay request denied"sv,
    /* 27 */ "551 relaying denied"sv,
    /* 28 */ "551 we do not relay"sv,
    /* 29 */ "553 relaying denied"sv,
    /* 30 */ "553 sorry, relaying denied"sv,
    /* 31 */ "553 we do not relay non-local mail"sv,
    /* 32 */ "554 relaying denied"sv,
    /* 33 */ "554 relay rejected for policy reasons"sv,
    /* 34 */ "571 mail relay is not allowed"sv,
    /* 35 */ "571 | we do not relay"sv,
    /* 36 */ "error. relaying not allowed"sv,
    /* 37 */ "relaying not allowed"sv,
    /* 38 */ "550 relaying mail to | is not allowed"sv,
    /* 39 */ "550 relaying to <|> prohibited"sv,
    /* 40 */ "553 you are trying to use me [|] as a relay"sv,
};
static_assert(std::size(kEntries) == 41);

}  // namespace

void RELAYDENIEDPHRASES()
{
    FillPhraseTable(RelayDeniedPhrases, kEntries);
}

}  // namespace kelvane
