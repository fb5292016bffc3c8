// Keywords of an unsubscribe request, looked for in the subject and first body line (code 90).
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

PHRASETABLE UnsubscribeKeywords;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /*  0 */ "unsubscribe"sv,
    /*  1 */ "remove"sv,
    /*  2 */ "d\351sabonnement"sv,
    /*  3 */ "desabonnement"sv,
    /*  4 */ "desinscription"sv,
    /*  5 */ "d\351sinscription"sv,
    /*  6 */ "desubscribirse"sv,
    /*  7 */ "desinscribirse"sv,
    /*  8 */ "unsubscreva"sv,
    /*  9 */ "avsluta prenumerationen"sv,
    /* 10 */ "disdire l'abbonamento"sv,
    /* 11 */ "cancellarsi"sv,
    /* 12 */ "abmelden"sv,
    /* 13 */ "afmelden"sv,
    /* 14 */ "asshole"sv,
    /* 15 */ "fuck you"sv,
    /* 16 */ "please remove me"sv,
    /* 17 */ "please delete me"sv,
    /* 18 */ "please take me off"sv,
};
static_assert(std::size(kEntries) == 19);

}  // namespace

void UNSUBSCRIBEKEYWORDS()
{
    FillPhraseTable(UnsubscribeKeywords, kEntries);
}

}  // namespace kelvane
