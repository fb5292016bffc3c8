// Keywords of a subscribe request, looked for in the subject and first body line (code 80).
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

PHRASETABLE SubscribeKeywords;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /*  0 */ "subscribe"sv,
    /*  1 */ "abonnement"sv,
    /*  2 */ "inscrire"sv,
    /*  3 */ "inscription"sv,
    /*  4 */ "subscribirse"sv,
    /*  5 */ "inscribirse"sv,
    /*  6 */ "subscreva"sv,
    /*  7 */ "prenumerera"sv,
    /*  8 */ "abbonarsi"sv,
    /*  9 */ "iscriversi"sv,
    /* 10 */ "anmelden"sv,
    /* 11 */ "aanmelden"sv,
    /* 12 */ "whereiszandu"sv,
};
static_assert(std::size(kEntries) == 13);

}  // namespace

void SUBSCRIBEKEYWORDS()
{
    FillPhraseTable(SubscribeKeywords, kEntries);
}

}  // namespace kelvane
