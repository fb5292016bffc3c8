// Phrases that report a disabled, suspended, locked, busy or unavailable mailbox, or a
// failure of the receiving server or of the connection to it (code 20).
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

// Provides the phrases for mailboxes that are closed, locked or refusing mail, and for servers and
// connections that break down or time out. MAILBOXUNAVAILABLEPHRASES loads them from the constant
// list into the table, and a search made before that call finds none of them. Some texts are short
// enough to occur inside messages with another meaning: "no answer from host" (80) is contained in
// entry 10 of the delayed phrases, a notice that goes on with "will-retry-until:". The code such a
// mail gets depends on which table is searched first.
PHRASETABLE MailboxUnavailablePhrases;

namespace {

using namespace std::string_view_literals;

// Entry 78 is joined from three pieces, so the macro has to expand to a plain string literal; a
// constexpr variable in its place would not compile. The sv suffix then covers the whole text.
// Characters at the edges narrow an entry: 128 begins with CR LF and so needs its words at the
// start of a line, and 133 ends with the blank that precedes a name. Entries 95 and 129 share one
// status wording, unbroken in 95 and folded after "network or" in 129. Entries 43 to 46 differ in
// "requested" or "request" and in the punctuation after "taken".
constexpr std::string_view kEntries[] = {
    /*   0 */ " has a new compuserve e-mail address.  the new"sv,
    /*   1 */ "... account has been disabled"sv,
    /*   2 */ "... account inactive"sv,
    /*   3 */ "... benutzer hat zuviele mails auf dem server"sv,
    /*   4 */ "... cannot mail directly to files"sv,
    /*   5 */ "... cannot mail directly to programs"sv,
    /*   6 */ "... can't create output"sv,
    /*   7 */ "... i/o error: illegal seek"sv,
    /*   8 */ "... i/o error: i/o error"sv,
    /*   9 */ "... i/o error: undefined error"sv,
    /*  10 */ "... mailbox disabled for this recipient"sv,
    /*  11 */ "... recipient is on reject list"sv,
    /*  12 */ "... service unavailable"sv,
    /*  13 */ "... transport imap: child returned status ex_osfile"sv,
    /*  14 */ "... unsupported mail destination"sv,
    /*  15 */ "... user account has been suspended"sv,
    /*  16 */ "... user inactive"sv,
    /*  17 */ "... users mailbox is currently disabled"sv,
    /*  18 */ ": cannot append to file"sv,
    /*  19 */ ": must pop before sending mail"sv,
    /*  20 */ ": retry timeout exceeded"sv,
    /*  21 */ "4.4.7 (delivery time expired)"sv,
    /*  22 */ "450 busy - please try later"sv,
    /*  23 */ "450 command rcpt user not ok. user database is down"sv,
    /*  24 */ "450 mailbox unavailable"sv,
    /*  25 */ "451 resource unavailable"sv,
    /*  26 */ "451 qq temporary problem"sv,
    /*  27 */ "452 command data cannot open output file"sv,
    /*  28 */ "452 out of memory"sv,
    /*  29 */ "5.4.7 (unspecified timeout failure)"sv,
    /*  30 */ "5.5.0 mail rejected due to malformed mime headers"sv,
    /*  31 */ "500 unknown error while creating message buffer"sv,
    /*  32 */ "503 need rcpt (recipient)"sv,
    /*  33 */ "503 rcpt command outside of mail transaction"sv,
    /*  34 */ "505 client was not authenticated"sv,
    /*  35 */ "505 missing or incorrect domain in rcpt command"sv,
    /*  36 */ "550 5.2.1 user disabled; cannot receive new mail:"sv,
    /*  37 */ "550 5.2.1 users account disabled"sv,
    /*  38 */ "550 authorization failure"sv,
    /*  39 */ "550 cannot route to"sv,
    /*  40 */ "550 mailbox unavailable"sv,
    /*  41 */ "550 recipient not allowed to receive email"sv,
    /*  42 */ "550 requested action not taken:user account inactive"sv,
    /*  43 */ "550 requested action not taken; mailbox unavailable"sv,
    /*  44 */ "550 requested action not taken:|mailbox unavailable"sv,
    /*  45 */ "550 request action not taken: mailbox unavailable"sv,
    /*  46 */ "550 request action not taken:|mailbox unavailable"sv,
    /*  47 */ "550 service unavailable"sv,
    /*  48 */ "550 unrouteable address"sv,
    /*  49 */ "550 user is not allowed to receive internet email"sv,
    /*  50 */ "551 lo sentimos unknown("sv,
    /*  51 */ "552 too many recipients"sv,
    /*  52 */ "553 [smtpd]: not authorized to accept delivery for this domain"sv,
    /*  53 */ "553 bad parameters to mail command"sv,
    /*  54 */ "553 sorry, recipient is in my bad recipient list"sv,
    /*  55 */ "553 to send mail, first check your mail with a valid pop account"sv,
    /*  56 */ "554 5.4.0 too many received: headers"sv,
    /*  57 */ "554 collect: cannot write"sv,
    /*  58 */ "554 mailbox unavailable"sv,
    /*  59 */ "554 rcpt first (#5.5.1)"sv,
    /*  60 */ "554 this account is locked - try again later"sv,
    /*  61 */ "554 too many received"sv,
    /*  62 */ "554 transaction failed. error in server database init"sv,
    /*  63 */ "554 transaction timed out"sv,
    /*  64 */ "571 cannot relay. mailbox not available"sv,
    /*  65 */ "account disabled/removed/locked/unavailable"sv,
    /*  66 */ "action: failed; status: 4.3.0 (other or undefined mail system status)"sv,
    /*  67 */ "action: failed; status: 5.5.0 (other or undefined protocol status)"sv,
    /*  68 */ "connection timed out:|retry timeout exceeded"sv,
    /*  69 */ "cannot be delivered.  this account has been disabled"sv,
    /*  70 */ "error. mailbox unavailable"sv,
    /*  71 */ "error-text: mail delivery to this user is not allowed"sv,
    /*  72 */ "keine verbindung mit dem zielserver hergestellt werden konnte"sv,
    /*  73 */ "mailbox currently suspended"sv,
    /*  74 */ "mailbox is inaccessible or misforwarded"sv,
    /*  75 */ "mailbox name not allowed or chunk too large"sv,
    /*  76 */ "mailbox temporarily disabled"sv,
    /*  77 */ "mailbox unknown or not accepting mail"sv,
    /*  78 */ "mailer \"mx|." KELVANE_WEBMAIL_REFUSING_DOMAIN "\" permanently refused service"sv,
    /*  79 */ "matador has placed your message on hold"sv,
    /*  80 */ "no answer from host"sv,
    /*  81 */ "not allowed to receive internet mail"sv,
    /*  82 */ "please take note that the address you used will be closed."sv,
    /*  83 */ "reason: translated to illegal address:"sv,
    /*  84 */ "recipient user name  not unique"sv,
    /*  85 */ "recipient's mailbox unavailable"sv,
    /*  86 */ "remote connection was abruptly disconnected"sv,
    /*  87 */ "requested action not taken: mailbox unavailable"sv,
    /*  88 */ "rmail: error # 14 'unbounded forwarding'"sv,
    /*  89 */ "rmail: error # 2 'problem with mailfile'"sv,
    /*  90 */ "server received winsock error can't assign requested address"sv,
    /*  91 */ "server received winsock error connection timed out"sv,
    /*  92 */ "server received winsock error icmp network unreachable"sv,
    /*  93 */ "service not available - too busy"sv,
    /*  94 */ "status: 4.4.1 (no answer from host)"sv,
    /*  95 */ "status: 5.4.0 (other or undefined network or routing status)"sv,
    /*  96 */ "status: 4.2.2"sv,
    /*  97 */ "status: 5.7.0 (other or undefined security status)"sv,
    /*  98 */ "reason: the account hasn't been enabled yet"sv,
    /*  99 */ "the connection timed out"sv,
    /* 100 */ "the mail was withheld from the intended recipient"sv,
    /* 101 */ "the peer smtp host reports that it received bad smtp command"sv,
    /* 102 */ "the semaphore timeout period has expired"sv,
    /* 103 */ "unable to connect to the destination server.  retry limit exceeded"sv,
    /* 104 */ "unable to deliver message to the following recipients, due to being unable to connect successfully to the destination mail server"sv,
    /* 105 */ "unable to deliver the message due to a communications failure"sv,
    /* 106 */ "user(s) account is disabled"sv,
    /* 107 */ "... | delivery failed: no matches"sv,
    /* 108 */ "... email is not accepted to | addresses"sv,
    /* 109 */ "<|>: connect to |[|]:|operation timed out"sv,
    /* 110 */ "> mailbox busy"sv,
    /* 111 */ ">: error while writing to dropfile"sv,
    /* 112 */ ">: connect to |: connection timed out"sv,
    /* 113 */ ">:| does not like recipient.|remote host said: 452 can't connect to"sv,
    /* 114 */ ">:| does not like recipient.|remote host said: | error getting ldap results"sv,
    /* 115 */ "421 | resources temporarily unavailable. please try again later."sv,
    /* 116 */ "421 | sorry, unable to contact destination smtp daemon"sv,
    /* 117 */ "451 cannot check <|> at this time - please try later"sv,
    /* 118 */ "451 queuename: cannot create \""sv,
    /* 119 */ "500 (connect to | [|]: connection timed out)"sv,
    /* 120 */ "550 | account inactive"sv,
    /* 121 */ "553 5.3.0 <|>... inactive user"sv,
    /* 122 */ "571 <|>..."sv,
    /* 123 */ " : connection timed out"sv,
    /* 124 */ "    e-mail field not present in directory entry"sv,
    /* 125 */ "    e-mail field not present in nameserver entry"sv,
    /* 126 */ " (access denied)"sv,
    /* 127 */ "connected to | but connection died."sv,
    /* 128 */ "\015\012the address has been suspended"sv,
    /* 129 */ "; failed; 5.4.0 (other or undefined network or\015\012routing status)"sv,
    /* 130 */ "mailbox <|> cannot receive mail"sv,
    /* 131 */ "message could not be delivered for | hours - returned"sv,
    /* 132 */ "sorry, i wasn't able to establish an smtp connection. (#4.4.1)|i'm not going to try again;"sv,
    /* 133 */ "spop: mailbox disabled for "sv,
    /* 134 */ "status: 5.0.0 (%mail-e-userdsabl, user | cannot receive new mail)"sv,
    /* 135 */ "status: 5.1.1 (found | but no mail address listed)"sv,
    /* 136 */ "the message could not be delivered because the domain name (|) does not appear to be registered"sv,
    /* 137 */ "the message that you sent was undeliverable to the following:\015\012 | (access denied)"sv,
    /* 138 */ "user '|' has mail disabled"sv,
    /* 139 */ "winsock error 10061 the other host is either down or has refused to connect with you at that ip and/or on that port.|this message is|days old; it has 0 days left to get delivered"sv,
    /* 140 */ "connection to mail server timed out. the retry limit has been"sv,
    /* 141 */ "\"%lsmtp-e-smtp_opentmo, timed out opening connection\""sv,
};
// Fixes the length at 142, indices 0 to 141. Joining neighbouring literals is normal C++, and
// entry 78 depends on it, so the compiler does not object to a comma missing elsewhere. Without
// the comma after entry 40, for example, 40 and 41 would merge into one long text that stands for
// neither phrase, and the size would be 141. Entry 78 counts once although it is written in three
// pieces. Change the number only together with a deliberate addition or removal; the value of the
// macro is not checked here.
static_assert(std::size(kEntries) == 142);

}  // namespace

// Works from constants and reads no setting at run time. The domain in entry 78 is fixed when this
// source is compiled, so a change in ProviderSettings.h takes effect after a rebuild, not after
// another call. The function takes no lock and reports no result: the caller has to see to it that
// the fill is finished before the first search and, where several threads search, before they
// start.
void MAILBOXUNAVAILABLEPHRASES()
{
    // Only the texts are passed, without a priority or a code, so their position in kEntries is
    // the one record of precedence. Sorting the list by length or alphabet would change which
    // entry decides. For instance, "connection timed out: retry timeout exceeded" contains entry
    // 20, ": retry timeout exceeded", and also fits 68, which has a | between the two halves; 20
    // comes first and decides. In the same way 126, " (access denied)", stands ahead of 137, which
    // ends with those words. A new entry therefore needs a chosen place, not just the end of the
    // list.
    FillPhraseTable(MailboxUnavailablePhrases, kEntries);
}

}  // namespace kelvane
