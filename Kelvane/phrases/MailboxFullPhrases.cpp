// Phrases that report a full mailbox or an exceeded quota (code 22).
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

// Loads the phrases that blame a lack of storage for a failed delivery. MAILBOXFULLPHRASES hands
// the constant list to the fill routine, and MailboxFullPhrases is where other code finds the
// result. The range is wider than a full mailbox: it also takes in messages that are too large (2
// and 83), a file too large to write (45) and a server short of disk space (44). Some mails fit
// two tables: "status: 4.2.2 over quota" contains entry 13 and also "status: 4.2.2" from the
// mailbox-unavailable table, so the table searched first settles the code.
PHRASETABLE MailboxFullPhrases;

namespace {

using namespace std::string_view_literals;

// A line break is part of the text, so a reply needs one entry for each way it is folded. Entries
// 25 to 27 are the same sentence: unbroken, broken after "aborted:" and broken after "mail", each
// break being CR LF and four blanks. Entry 47 is the tail of all three and stands later, so the
// fuller ones decide first. Entry 35 is 72 with a tab, \011, in front. "Disk" (39) and "disc" (40)
// are both kept because neither contains the other. In 46, \343 is the single byte 0xE3, the
// second letter of "não".
constexpr std::string_view kEntries[] = {
    /*  0 */ "mailbox is full"sv,
    /*  1 */ " - message will exceed maximum mailbox size"sv,
    /*  2 */ "(message exceeds maximum allowed size)"sv,
    /*  3 */ "... mail box over quota"sv,
    /*  4 */ "... mailbox over quota"sv,
    /*  5 */ "... mailbox size exceeds quota"sv,
    /*  6 */ "... transport local: write to mailbox failed: disc quota exceeded"sv,
    /*  7 */ "... user exceed storage quota"sv,
    /*  8 */ ": mailbox full"sv,
    /*  9 */ ": maildir over|quota"sv,
    /* 10 */ ": quota exceeded"sv,
    /* 11 */ ": quota exceed the hard limit for user"sv,
    /* 12 */ ": recipient exceeded email quota"sv,
    /* 13 */ "4.2.2 over quota"sv,
    /* 14 */ "431 4.7.1 mailbox has exceeded disk quota"sv,
    /* 15 */ "5.2.2 (recipient is over quota)"sv,
    /* 16 */ "5.2.2 (mailbox full)"sv,
    /* 17 */ "5.2.2|over quota"sv,
    /* 18 */ "522 over quota"sv,
    /* 19 */ "530 message rejected,  quota exceeded"sv,
    /* 20 */ "550 mailbox quota exceeded"sv,
    /* 21 */ "551 mailbox disabled,storage space exceeded"sv,
    /* 22 */ "552 mailbox full"sv,
    /* 23 */ "552 | mailbox full"sv,
    /* 24 */ "552 quota violation"sv,
    /* 25 */ "552 requested mail action aborted: exceeded storage allocation"sv,
    /* 26 */ "552 requested mail action aborted:\015\012    exceeded storage allocation"sv,
    /* 27 */ "552 requested mail\015\012    action aborted: exceeded storage allocation"sv,
    /* 28 */ "522_mailbox_full"sv,
    /* 29 */ "554 | mail quota exceeded"sv,
    /* 30 */ "554 delivery error: dd user is over the quota.  you can try again later"sv,
    /* 31 */ "554 delivery error: dd sorry, your message to | cannot be delivered.  this account is over quota."sv,
    /* 32 */ "554 mailbox for recipient <|> exceeds storage quota"sv,
    /* 33 */ "554 mailbox full..."sv,
    /* 34 */ "554 quota violation for"sv,
    /* 35 */ "\011receiver mailbox full"sv,
    /* 36 */ " has run out of mail quota"sv,
    /* 37 */ "account is over quota"sv,
    /* 38 */ "account is full (quota exceeded)"sv,
    /* 39 */ "disk quota exceeded"sv,
    /* 40 */ "disc quota exceeded"sv,
    /* 41 */ "delivery failed\015\012mail system is full"sv,
    /* 42 */ "e-mail account: | is over the limit of"sv,
    /* 43 */ "email box is full"sv,
    /* 44 */ "error: insufficient disk space"sv,
    /* 45 */ "error writing message: file too large"sv,
    /* 46 */ "excedeu o limite de capacidade de armazenamento e por isso n\343o pode receber mensagens"sv,
    /* 47 */ "exceeded storage allocation"sv,
    /* 48 */ "exceeded their mailbox size limit"sv,
    /* 49 */ "exceeds mailbox storage quota"sv,
    /* 50 */ "exceeds quota for mailbox"sv,
    /* 51 */ "has a full inbox"sv,
    /* 52 */ "mail quota exceeded"sv,
    /* 53 */ "mailbox exceeds size limit"sv,
    /* 54 */ "mailbox for | is full"sv,
    /* 55 */ "mailbox has exceeded disk quota"sv,
    /* 56 */ "mailbox is over quota"sv,
    /* 57 */ "mailbox quota exceeded"sv,
    /* 58 */ "mailbox_quota_exceeded"sv,
    /* 59 */ "mailbox was full"sv,
    /* 60 */ "maildir over quota"sv,
    /* 61 */ "mailfolder is over the allowed quota"sv,
    /* 62 */ "message not delivered.  recipient's mailbox over quota"sv,
    /* 63 */ "message would exceed quota"sv,
    /* 64 */ "mta-imposed quota exceeded while writing to file"sv,
    /* 65 */ "mta-imposed quota(|) exceeded while writing to mailbox"sv,
    /* 66 */ "over the allowed quota"sv,
    /* 67 */ "overdrawn|diskspace quota"sv,
    /* 68 */ "reason: over quota"sv,
    /* 69 */ "reason: recipient is over quota"sv,
    /* 70 */ "reason: recipient reached disk quota"sv,
    /* 71 */ "reasons    -- [recipient spool area full.]"sv,
    /* 72 */ "receiver mailbox full"sv,
    /* 73 */ "recipient has exceeded his/her mailbox quota"sv,
    /* 74 */ "recipient is over quota"sv,
    /* 75 */ "recipient storage full"sv,
    /* 76 */ "sorry, |'s mailbox is currently too full to hold your message"sv,
    /* 77 */ "sorry, your intended recipient has too much mail stored in their mailbox"sv,
    /* 78 */ "status: 5.0.0 (recipient reached disk quota)"sv,
    /* 79 */ "storage usage exceeds quota"sv,
    /* 80 */ "superato il limite di spazio consentito"sv,
    /* 81 */ "the following mail was not delivered to  <|>\015\012since the mailbox size of the recipient was exceeded"sv,
    /* 82 */ "mailbox size is reached"sv,
    /* 83 */ "the message size exceeds storage limit on remote system"sv,
    /* 84 */ "the size of this mailbox has exceeded the mailbox limit"sv,
    /* 85 */ "the user(s) account is temporarily over quota"sv,
    /* 86 */ "this mailbox has exceeded their disk quota"sv,
    /* 87 */ "this user's disk space limit was exceeded while attempting to deliver mail"sv,
    /* 88 */ "user exceeding its mailbox quota"sv,
    /* 89 */ "user is over the quota"sv,
    /* 90 */ "user is over quota"sv,
    /* 91 */ "user is out of space"sv,
    /* 92 */ "user mailbox exceeds allowed"sv,
    /* 93 */ "user has exhausted allowed storage space"sv,
    /* 94 */ "user has too many messages on the server"sv,
};
// A line pasted twice raises the count from 95 to 96 and a lost one lowers it to 94; both stop the
// build here instead of quietly changing what is recognised. One line added and another lost
// cancel out, so compare the index comments as well after an edit.
static_assert(std::size(kEntries) == 95);

}  // namespace

// Takes no arguments and returns nothing, so a caller cannot tell from the result whether the
// table was filled before. Keep the call ahead of the first search, or full mailboxes go
// unrecognised by this table.
void MAILBOXFULLPHRASES()
{
    // The texts are string literals with static lifetime. They stay valid after this function
    // returns, whether the table keeps the views or the characters.
    FillPhraseTable(MailboxFullPhrases, kEntries);
}

}  // namespace kelvane
