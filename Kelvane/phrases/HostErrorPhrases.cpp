// Phrases that report DNS, host, routing and mail-loop failures (code 21).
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

// Gathers the wordings by which mail servers report that a host or domain cannot be found or
// reached, or that a message is circling between servers, and loads them into one phrase table.
// The list is a compile-time constant; HostErrorPhrases has none of it until HOSTERRORPHRASES has
// run. The border with the mailbox-unavailable table is narrow: "server received winsock error
// connection refused" stands here, while the same text ending in "connection timed out" stands
// there. Moving an entry between the two therefore changes the code a mail is given.
PHRASETABLE HostErrorPhrases;

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kEntries[] = {
    /*  0 */ ": command data found possible mx loop"sv,
    /*  1 */ ": expired after | days, problem was: unresolvable mx list"sv,
    /*  2 */ ": helo command rejected: host not found"sv,
    /*  3 */ ": mail for | loops back to myself"sv,
    /*  4 */ ": no known address for host:"sv,
    /*  5 */ ": sender address rejected: domain not found"sv,
    /*  6 */ ": message has taken too many hops"sv,
    /*  7 */ ": unable to route"sv,
    /*  8 */ "... unknown host"sv,
    /*  9 */ "450 client host rejected: cannot find your hostname"sv,
    /* 10 */ "451 dns temporary failure"sv,
    /* 11 */ "451 |: name server timeout"sv,
    /* 12 */ "451 4.1.8 domain of sender address | does not resolve"sv,
    /* 13 */ "500 failed to look up peer in dns"sv,
    /* 14 */ "504 dns verification of sending machine failed"sv,
    /* 15 */ "512 smtp-deliver:invalidhost"sv,
    /* 16 */ "550 5.7.1 unknown host or domain"sv,
    /* 17 */ "550 5.7.1 possibly forged hostname"sv,
    /* 18 */ "550 invalid domain name @"sv,
    /* 19 */ "550 rejected: cannot route to sender"sv,
    /* 20 */ "550 requested action not taken: dns failure"sv,
    /* 21 */ "550 sender domain not found in dns"sv,
    /* 22 */ "550 5.1.2 <|>... host unknown"sv,
    /* 23 */ "550 helo or ehlo (you said: |) requires a valid hostname or domain"sv,
    /* 24 */ "550 | host unknown"sv,
    /* 25 */ "550 mail not addressed to a recognized domain"sv,
    /* 26 */ "554 client host rejected: there is a problem with your email system."sv,
    /* 27 */ "554 message looping"sv,
    /* 28 */ "554 5.0.0 too many hops"sv,
    /* 29 */ "554 too many hops"sv,
    /* 30 */ "554 unresolvable address"sv,
    /* 31 */ " because a mail loop exists"sv,
    /* 32 */ "an invalid mx record with an ip address"sv,
    /* 33 */ "action: failed; status: 5.4.6 (routing loop detected)"sv,
    /* 34 */ "a routing loop has been detected for this message"sv,
    /* 35 */ "cannot resolve the ip address of the following domain:"sv,
    /* 36 */ "cname lookup failed temporarily."sv,
    /* 37 */ "connection to | failed. no ip address found from"sv,
    /* 38 */ "error transferring to |; maximum hop count exceeded"sv,
    /* 39 */ "have no reverse-dns (ptr record) assigned"sv,
    /* 40 */ "lowest numbered mx record points to local host:|retry timeout exceeded"sv,
    /* 41 */ "maximum hop count exceeded."sv,
    /* 42 */ "message probably in a routing loop"sv,
    /* 43 */ "mx records for | violate section 3.3.9 of rfc 1035"sv,
    /* 44 */ "name server reports domain name unknown.|this message is | days old; it has 0 days left to get delivered"sv,
    /* 45 */ "name server has no records of the requested type for that domain.|this message is | days old; it has 0 days left to get delivered"sv,
    /* 46 */ "name service error for |: host not found"sv,
    /* 47 */ "no route to host"sv,
    /* 48 */ "reason: too many bounces have occured:"sv,
    /* 49 */ "sender address target | is not a valid e-mail domain"sv,
    /* 50 */ "sender verify failed"sv,
    /* 51 */ "server received winsock error connection refused"sv,
    /* 52 */ "server received winsock error host is unreachable"sv,
    /* 53 */ "server received winsock error host not found"sv,
    /* 54 */ "sorry, i couldn't find any host by that name."sv,
    /* 55 */ "sorry, i couldn't find any host named"sv,
    /* 56 */ "subject: delivery unsuccesful: host unreachable"sv,
    /* 57 */ "this could indicate a mail loop"sv,
    /* 58 */ "this message is looping: it already has my delivered-to line"sv,
    /* 59 */ "too many \"received\" headers - suspected mail loop"sv,
    /* 60 */ "unable to route: dns lookup failure"sv,
    /* 61 */ "unable to route: no mail hosts for domain"sv,
    /* 62 */ "unknown host/domain name in"sv,
    /* 63 */ "unknown host:"sv,
    /* 64 */ "unrouteable mail domain \""sv,
    /* 65 */ "unsuccessful dns lookup, the domain name '|' may be invalid"sv,
    /* 66 */ "message is looping"sv,
    /* 67 */ "mail is looping"sv,
    /* 68 */ "(dns:b1)"sv,
    /* 69 */ "(dns:b2)"sv,
    /* 70 */ "(dns:sr)"sv,
    /* 71 */ "\"%lsmtp-e-dns_noanswer, no information found for given domain name\""sv,
    /* 72 */ "\"%lsmtp-e-dns_invdomain, no such domain exists\""sv,
    /* 73 */ "\"%lsmtp-e-dns_noreply, no reply from dns server\""sv,
    /* 74 */ "\"%lsmtp-e-dns_srvfailure, dns server failure\""sv,
};
// Indices 0 to 74 make 75 entries. Swapping two entries leaves the size unchanged and passes this
// check, so a change of order has to be checked by eye.
static_assert(std::size(kEntries) == 75);

}  // namespace

// Call this from ordinary run-time code, not from the initialiser of a global in another source
// file. The order in which globals of different files are set up is not fixed, so HostErrorPhrases
// might not have been constructed by then.
void HOSTERRORPHRASES()
{
    // This line alone pairs the list with its table. The sibling files use the same name kEntries
    // for other lists, which the unnamed namespace keeps apart, so a copied file needs the table
    // name changed here as well.
    FillPhraseTable(HostErrorPhrases, kEntries);
}

}  // namespace kelvane
