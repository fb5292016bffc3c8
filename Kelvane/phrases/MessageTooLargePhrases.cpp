// Phrases that report a message refused for its size (code 23).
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

PHRASETABLE MessageTooLargePhrases;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /*  0 */ "... message size exceeds fixed maximum message size"sv,
    /*  1 */ "500 file exceeds hosts max file size of"sv,
    /*  2 */ "550 message exceeds the size limit"sv,
    /*  3 */ "552 5.3.4 maximum message size is"sv,
    /*  4 */ "552 mail\015\012    file too large"sv,
    /*  5 */ "552 message size exceeds\015\012    maximum message size"sv,
    /*  6 */ "552 message size of | bytes exceeds site limit of | bytes"sv,
    /*  7 */ "552 message exceeds the fixed maximum message size"sv,
    /*  8 */ "552 message exceeds maximum fixed size"sv,
    /*  9 */ "552 message size exceeds maximum message size"sv,
    /* 10 */ "552 requested mail action aborted: exceeded maximum incoming message size"sv,
    /* 11 */ "552 requested mail action aborted: message is too large"sv,
    /* 12 */ "552 sitewide message size limit exceeded"sv,
    /* 13 */ "552 sorry, that message size exceeds my databytes limit"sv,
    /* 14 */ "552 too much mail data"sv,
    /* 15 */ "553 5.7.1 exceeded maximum inbound message size"sv,
    /* 16 */ "554 transaction failed: data too large"sv,
    /* 17 */ "subject: failed mail: exceeded maximum incoming message size"sv,
    /* 18 */ "the message that you sent is too large"sv,
    /* 19 */ "the message was too large for the following recipient(s)"sv,
    /* 20 */ "this mail message has exceeded the maximum incoming message size"sv,
    /* 21 */ "message is too big (transport limit"sv,
    /* 22 */ "reason: message is too big"sv,
    /* 23 */ "message size exceeds fixed maximum message size"sv,
};
static_assert(std::size(kEntries) == 24);

}  // namespace

void MESSAGETOOLARGEPHRASES()
{
    FillPhraseTable(MessageTooLargePhrases, kEntries);
}

}  // namespace kelvane
