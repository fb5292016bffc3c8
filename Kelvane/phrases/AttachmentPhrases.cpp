// Phrases that report a message refused for an attachment (code 53).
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

PHRASETABLE AttachmentPhrases;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /* 0 */ "552 disapproved attachment"sv,
    /* 1 */ "subject: a message with an executable attached has been blocked"sv,
    /* 2 */ "you recently sent a message which contained one or more attachments that exceeded the size limitation"sv,
    /* 3 */ "your email was not delivered to the addressee, as the attachment is not authorized"sv,
    /* 4 */ "this message has been rejected because it has\015\012\011an apparently executable attachment"sv,
    /* 5 */ "our mailchecker has found an unknown binary file in your email|we do not accept those files"sv,
    /* 6 */ "a virus was found in an email message you sent"sv,
    /* 7 */ "a virus was detected in an e-mail we received from you.|the e-mail has been blocked."sv,
};
static_assert(std::size(kEntries) == 8);

}  // namespace

void ATTACHMENTPHRASES()
{
    FillPhraseTable(AttachmentPhrases, kEntries);
}

}  // namespace kelvane
