// Phrases that report a message refused as spam or for its content (code 52).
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

// Keeps the wording of spam and content refusals as constant text and loads it into a table that
// other code can read. The literals sit in an array private to this file; SPAMPHRASES hands that
// array to FillPhraseTable, which writes each entry into SpamPhrases as a string of its own. The
// table is empty until that call has run, so a lookup made earlier would find no phrase here at
// all.
PHRASETABLE SpamPhrases;

namespace {

using namespace std::string_view_literals;

// A bar splits an entry into parts, and blanks beside it belong to the part they touch: entry 11
// gives "550 (", ": much ", "/" and " spam)". Entry 51 gives "the phrase '" and "' was found at
// the location(s)", leaving the quoted phrase itself open. The backslashes in entries 44 and 64
// are source syntax only; the stored text has plain double quotes. Letters must be lower case,
// since the mail is lower-cased before matching and a capital here could never match.
constexpr std::string_view kEntries[] = {
    /*  0 */ "550 banned subject"sv,
    /*  1 */ "500 mail appears to be unsolicited"sv,
    /*  2 */ "500 phrase in email not acceptable"sv,
    /*  3 */ "550 caso 171-01 spam y envios no solicitados"sv,
    /*  4 */ "550 email rejected by spam blocker"sv,
    /*  5 */ "550 email rejected by lightspeed"sv,
    /*  6 */ "500 mail appears to be spam"sv,
    /*  7 */ "550 possible spam detected"sv,
    /*  8 */ "550 rejected by filter"sv,
    /*  9 */ "550 spam message discarded"sv,
    /* 10 */ "550 this message is spam"sv,
    /* 11 */ "550 (|: much |/| spam)"sv,
    /* 12 */ "554 message appears to be spam"sv,
    /* 13 */ "554 subject is obviously spam"sv,
    /* 14 */ "554 sorry, message looks like spam to me"sv,
    /* 15 */ "554 spam or junk mail threshold exceeded"sv,
    /* 16 */ "554 your message has been returned by our uce/spam filter"sv,
    /* 17 */ "593 we have reasons to believe this mail is unwanted here"sv,
    /* 18 */ "550-spam not allowed"sv,
    /* 19 */ "5.7.1 access denied -- possible spam"sv,
    /* 20 */ "5.7.1 appears to be spam"sv,
    /* 21 */ "5.7.1 message seems to be spam, rejected"sv,
    /* 22 */ "5.7.1 message rejected as spam"sv,
    /* 23 */ "5.7.1 your message has been flagged as spam"sv,
    /* 24 */ "5.7.2 this smells like spam"sv,
    /* 25 */ "your mail was not delivered because our mail server has flagged it as spam"sv,
    /* 26 */ "<postoffice>|precedence: junk"sv,
    /* 27 */ "... spam"sv,
    /* 28 */ "blocked as spam"sv,
    /* 29 */ "blocked by netease antispam"sv,
    /* 30 */ "blocked due to offensive words"sv,
    /* 31 */ "contained offensive content"sv,
    /* 32 */ "content violation found in email message"sv,
    /* 33 */ "content filter blocked"sv,
    /* 34 */ "content filter rejection"sv,
    /* 35 */ "content rejected"sv,
    /* 36 */ "mail message detected as spam"sv,
    /* 37 */ "mail refused - banned word found in subject line"sv,
    /* 38 */ "marked as spam"sv,
    /* 39 */ "message blocked|potential spam"sv,
    /* 40 */ "may have been identified as spam"sv,
    /* 41 */ "message containing prohibited content"sv,
    /* 42 */ "message-rejected-spam"sv,
    /* 43 */ "message quarantined  (content filtering)"sv,
    /* 44 */ "rejected by our \"anti-spam\" software"sv,
    /* 45 */ "rejected by our server due to what appears to be inappropriate content"sv,
    /* 46 */ "rejected for objectionable content"sv,
    /* 47 */ "spam expression found!  your message has been blocked"sv,
    /* 48 */ "subject: junk mail returned"sv,
    /* 49 */ "subject: spam filter notification"sv,
    /* 50 */ "textscan.htm"sv,
    /* 51 */ "the phrase '|' was found at the location(s)"sv,
    /* 52 */ "the url contained in your email to aol members has generated a high volume of complaints"sv,
    /* 53 */ "was blocked due to possible spam message"sv,
    /* 54 */ "your email was blocked due to spam blocking rules"sv,
    /* 55 */ "your email was identified as spam and did not reached the recipient"sv,
    /* 56 */ "your e-mail has been identified as spam"sv,
    /* 57 */ "your message matched the security criteria and has been rejected because of potentially unacceptable content"sv,
    /* 58 */ "detected as having unsolicited commercial email (spam) content"sv,
    /* 59 */ "detected prohibited content in a message"sv,
    /* 60 */ "your message has been stopped by our spam filtering software"sv,
    /* 61 */ "the message you sent was blocked by our spam filter"sv,
    /* 62 */ "has been blocked by our anti-spam filter"sv,
    /* 63 */ "it contained content not accepted"sv,
    /* 64 */ "to help reduce unwanted e-mails, the word \"|\" is not allowed"sv,
    /* 65 */ "content filter has detected sensitive material"sv,
    /* 66 */ "rejected as possible|unsolicited commercial email"sv,
    /* 67 */ "subject line rejected as spam"sv,
    /* 68 */ "contains characteristics of unsolicited e-mail"sv,
    /* 69 */ "spam block message notification"sv,
    /* 70 */ "filtername: spam filter"sv,
    /* 71 */ "phrases commonly found in unsolicited bulk emails and has been blocked"sv,
    /* 72 */ "has been blocked by the spamguard system"sv,
    /* 73 */ "has been stopped by spam filter"sv,
    /* 74 */ "mail was blocked since it contains sensitive content"sv,
    /* 75 */ "was not delivered because the message was found to be spam"sv,
    /* 76 */ "spamassassin report:|identified this incoming email as possible spam"sv,
    /* 77 */ "unsolicited commercial email rejected"sv,
    /* 78 */ "this message appears to be unsolicited bulk mail"sv,
    /* 79 */ "spam coming from your gateway"sv,
    /* 80 */ "urls are unwanted"sv,
    /* 81 */ "the string | is blocked"sv,
    /* 82 */ "was detected as spam"sv,
};
// The array takes its size from the list, so this is the only check on the count: indexes 0 to 82
// make 83. It also catches a lost comma, which would still compile, because adjacent literals join
// into one; two phrases would merge and the count would drop to 82. Adding or removing an entry
// means changing this figure and the index notes after it.
static_assert(std::size(kEntries) == 83);

}  // namespace

// A repeated call rebuilds the same 83 elements instead of growing the table to 166. It destroys
// the old strings on the way, so no reference or iterator into SpamPhrases may be kept across a
// call.
void SPAMPHRASES()
{
    // The array converts to a span that carries its own length, so no separate count can drift
    // from the list. The table is first resized to 83 empty strings and then filled from index 0
    // upward, which keeps the positions equal: index 50 ends up as the 12 bytes of "textscan.htm".
    // A reader running during the fill could meet elements that are still empty.
    FillPhraseTable(SpamPhrases, kEntries);
}

}  // namespace kelvane
