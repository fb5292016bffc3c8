// Tests of the sixteen phrase and keyword tables: what each builder leaves behind, the figures
// every table must show (counts, part counts, totals, lengths, the bytes above 127), and the
// exact bytes of the entries that are easiest to get wrong (blanks, CR LF, tabs, code-page
// letters, literal "?").
#include "Kelvane/ProviderSettings.h"
#include "Kelvane/phrases/PhraseTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kelvane::PHRASETABLE;
using namespace std::string_literals;

// Splits an entry at its bars and keeps empty parts: "a||b" gives "a", "" and "b", and an empty
// entry gives one empty part. The shape test relies on this to notice a bar at either end of an
// entry or two in a row.
std::vector<std::string> PartsOf(const std::string& entry)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = entry.find('|', start);
        parts.push_back(entry.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

struct Range {
    std::size_t shortest;
    std::size_t longest;
};

// What one table must look like once its builder has run. The optional fields, and partCounts when
// it is empty, are compared only if a row states them; count, keywords and bytesAbove127 apply to
// every row.
struct TableCase {
    const char* name;
    void (*build)();
    // Points at the shared table that build fills, so its contents mean something only after build
    // has been called.
    PHRASETABLE* table;
    std::size_t count;
    bool keywords;                                  // plain keywords: no '|' at all
    std::map<std::size_t, std::size_t> partCounts;  // number of parts -> entries; empty: not stated
    std::optional<std::size_t> totalBytes;          // bytes of all entries together
    std::optional<Range> lengths;                   // shortest and longest entry in bytes
    std::set<unsigned char> bytesAbove127;          // every byte over 127 that the table holds
};

// Tables whose entries embed a placeholder host name state no totals or length ranges here,
// since those would change with the names a deployment sets.
std::vector<TableCase> Cases()
{
    using kelvane::UserUnknownPhrases, kelvane::MailboxUnavailablePhrases, kelvane::HostErrorPhrases,
        kelvane::MailboxFullPhrases, kelvane::MessageTooLargePhrases, kelvane::DeliveryFailedPhrases,
        kelvane::BlockedPhrases, kelvane::BlacklistPhrases, kelvane::SpamPhrases, kelvane::AttachmentPhrases,
        kelvane::RelayDeniedPhrases, kelvane::AutoReplyPhrases, kelvane::DelayedPhrases,
        kelvane::ChallengePhrases, kelvane::SubscribeKeywords, kelvane::UnsubscribeKeywords;
    // The part counts of a row must add up to its entry count, as in code20, where 115 + 22 + 3 +
    // 1 + 1 = 142. Adding or removing a phrase therefore means changing the count, the matching
    // part count and, where stated, the total bytes and the length range together.
    return {
        {"code10", kelvane::USERUNKNOWNPHRASES, &UserUnknownPhrases, 410, false, {{1, 342}, {2, 62}, {3, 6}},
         std::nullopt, std::nullopt, {0xE0, 0xE4, 0xE9, 0xFC}},
        {"code20", kelvane::MAILBOXUNAVAILABLEPHRASES, &MailboxUnavailablePhrases, 142, false,
         {{1, 115}, {2, 22}, {3, 3}, {4, 1}, {5, 1}}, std::nullopt, std::nullopt, {}},
        {"code21", kelvane::HOSTERRORPHRASES, &HostErrorPhrases, 75, false, {{1, 59}, {2, 14}, {3, 2}}, 2926,
         Range{8, 129}, {}},
        {"code22", kelvane::MAILBOXFULLPHRASES, &MailboxFullPhrases, 95, false, {{1, 83}, {2, 12}}, 3225,
         Range{14, 98}, {0xE3}},
        {"code23", kelvane::MESSAGETOOLARGEPHRASES, &MessageTooLargePhrases, 24, false, {{1, 23}, {3, 1}}, 1081,
         Range{22, 73}, {}},
        {"code40", kelvane::DELIVERYFAILEDPHRASES, &DeliveryFailedPhrases, 74, false, {{1, 70}, {2, 3}, {3, 1}},
         2942, Range{10, 122}, {0xDC, 0xE3, 0xED}},
        {"code50", kelvane::BLOCKEDPHRASES, &BlockedPhrases, 104, false, {{1, 90}, {2, 10}, {3, 4}}, 2679,
         Range{8, 76}, {}},
        {"code51", kelvane::BLACKLISTPHRASES, &BlacklistPhrases, 65, false, {{1, 48}, {2, 17}}, std::nullopt,
         std::nullopt, {}},
        {"code52", kelvane::SPAMPHRASES, &SpamPhrases, 83, false, {{1, 75}, {2, 7}, {4, 1}}, 3141, Range{8, 108}, {}},
        {"code53", kelvane::ATTACHMENTPHRASES, &AttachmentPhrases, 8, false, {{1, 6}, {2, 2}}, std::nullopt,
         Range{26, 101}, {}},
        {"code54", kelvane::RELAYDENIEDPHRASES, &RelayDeniedPhrases, 41, false, {{1, 36}, {2, 5}}, 1060,
         Range{14, 53}, {}},
        {"code60", kelvane::AUTOREPLYPHRASES, &AutoReplyPhrases, 189, false, {}, std::nullopt, std::nullopt,
         {0xE1, 0xE8, 0xFC}},
        {"code70", kelvane::DELAYEDPHRASES, &DelayedPhrases, 36, false, {{1, 19}, {2, 11}, {3, 5}, {5, 1}}, 2600,
         Range{23, 165}, {}},
        {"code100", kelvane::CHALLENGEPHRASES, &ChallengePhrases, 36, false, {}, std::nullopt, std::nullopt, {}},
        {"code80", kelvane::SUBSCRIBEKEYWORDS, &SubscribeKeywords, 13, true, {}, std::nullopt, std::nullopt, {}},
        {"code90", kelvane::UNSUBSCRIBEKEYWORDS, &UnsubscribeKeywords, 19, true, {}, std::nullopt, std::nullopt,
         {0xE9}},
    };
}

// Names the case in test output instead of dumping the struct's bytes.
void PrintTo(const TableCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each test of this fixture runs once for each row of Cases(), with the row as its parameter.
class PhraseTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(PhraseTable, BuilderLeavesExactlyItsEntriesInTheirShape)
{
    const TableCase& c = GetParam();
    // The builder runs first in each test, so a test can be run alone or after one that overwrote
    // the table.
    c.build();
    const PHRASETABLE& table = *c.table;
    // A wrong count ends the test here, because the figures gathered below would then differ as
    // well and only add noise.
    ASSERT_EQ(table.size(), c.count);

    std::map<std::size_t, std::size_t> partCounts;
    std::set<unsigned char> above127;
    std::size_t total = 0;
    // Starts at the largest value so that the first entry replaces it. No row has a count of zero,
    // so it is replaced before it is compared.
    std::size_t shortest = SIZE_MAX;
    std::size_t longest = 0;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string& entry = table[index];
        // Adds the index and text of the entry to any failure inside the loop, which would
        // otherwise not show which of up to 410 entries is meant.
        SCOPED_TRACE("entry " + std::to_string(index) + ": " + entry);
        EXPECT_FALSE(entry.empty());
        // The classifier compares with lower-cased mail, so a capital could never match.
        EXPECT_EQ(std::count_if(entry.begin(), entry.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }), 0);
        EXPECT_EQ(entry.find('\0'), std::string::npos);
        // Keyword rows leave partCounts empty, so this check is what holds each of their entries
        // to a single part.
        if (c.keywords) {
            EXPECT_EQ(entry.find('|'), std::string::npos);
        }
        const std::vector<std::string> parts = PartsOf(entry);
        // An empty part would be found in every text and so always count as present.
        for (const std::string& part : parts) {
            EXPECT_FALSE(part.empty());
        }
        // A key appears only for a part count that really occurs, so the comparison below also
        // fails on a shape that the row does not list.
        ++partCounts[parts.size()];
        // The cast is needed because plain char may be signed: the byte 0xE4 would then be
        // negative and never greater than 127.
        for (char ch : entry)
            if (static_cast<unsigned char>(ch) > 127)
                above127.insert(static_cast<unsigned char>(ch));
        total += entry.size();
        shortest = std::min(shortest, entry.size());
        longest = std::max(longest, entry.size());
    }
    // An empty map means that the row makes no statement about parts, not that the table has none.
    if (!c.partCounts.empty()) {
        EXPECT_EQ(partCounts, c.partCounts);
    }
    if (c.totalBytes) {
        EXPECT_EQ(total, *c.totalBytes);
    }
    if (c.lengths) {
        EXPECT_EQ(shortest, c.lengths->shortest);
        EXPECT_EQ(longest, c.lengths->longest);
    }
    // This is compared for every row, so an empty set is a firm statement: the table holds nothing
    // but ASCII. A letter saved as UTF-8 instead of its single code-page byte would show up here
    // as unexpected bytes.
    EXPECT_EQ(above127, c.bytesAbove127);
}

// The builders fill shared tables and may be called more than once, so the result must not depend
// on what was there before.
TEST_P(PhraseTable, RebuildingDiscardsWhatTheTableHeld)
{
    const TableCase& c = GetParam();
    c.build();
    // Must be a copy, since the table itself is overwritten in the next step.
    const PHRASETABLE first = *c.table;
    // Seven entries more than the builder makes, so leftovers show at the end as well as at the
    // start. For the table of 8 entries this is 15 stale ones; a builder that only appended would
    // end with 23.
    c.table->assign(c.count + 7, "stale");
    c.build();
    EXPECT_EQ(*c.table, first);
}

// Makes the table's code the last part of the test name. GoogleTest accepts only letters, digits
// and underscores here and wants each name once, so a new row needs a name of that kind.
std::string CaseName(const ::testing::TestParamInfo<TableCase>& param)
{
    return param.param.name;
}

// Cases() only takes the addresses of the builders and tables and reads no entry, so it does not
// matter that the tables are still unbuilt when the rows are made.
INSTANTIATE_TEST_SUITE_P(AllTables, PhraseTable, ::testing::ValuesIn(Cases()), CaseName);

// One entry pinned to its bytes. The index counts from zero in the order the builder leaves, so
// putting a phrase in front of it moves it and the index here must follow.
struct ExactEntry {
    const char* where;
    PHRASETABLE* table;
    void (*build)();
    std::size_t index;
    std::string bytes;
};

TEST(PhraseTableEntries, TrickyEntriesHoldTheirExactBytes)
{
    using namespace kelvane;
    // Bytes above 127 are written in octal because such an escape ends after three digits:
    // "\334bertragung" is 0xDC and then "bertragung", while a hexadecimal escape would also
    // swallow the "be". Rows with a name from the settings join it to the literal beside it, so
    // they follow whatever a deployment sets.
    const ExactEntry cases[] = {
        {"leading blanks and a double blank", &UserUnknownPhrases, USERUNKNOWNPHRASES, 0,
         "    --  not a valid recipient"},
        {"trailing blank", &UserUnknownPhrases, USERUNKNOWNPHRASES, 66, ": mailbox does not exist "},
        {"CR LF then TAB", &UserUnknownPhrases, USERUNKNOWNPHRASES, 68, ":\r\n\tno such user"},
        {"cp1252 a-umlaut, one byte", &UserUnknownPhrases, USERUNKNOWNPHRASES, 202,
         "konnte die folgenden empf\344nger nicht erreichen:"},
        {"literal question marks", &UserUnknownPhrases, USERUNKNOWNPHRASES, 174,
         "benutzer  nicht in ?ffentlichem namen- & adre?buch aufgef?hrt"},
        {"fourteen blanks", &UserUnknownPhrases, USERUNKNOWNPHRASES, 290, "unknown user              ---->"},
        {"escaped quotes around a separator", &UserUnknownPhrases, USERUNKNOWNPHRASES, 387, "user \"|\" doesn't exist"},
        {"starts with CR LF", &UserUnknownPhrases, USERUNKNOWNPHRASES, 369, "\r\n599 ok"},
        {"ends with an empty line", &UserUnknownPhrases, USERUNKNOWNPHRASES, 405,
         "action: failed\r\nstatus: 5.1.1\r\n\r\n"},
        {"cp1252 e-acute and a-grave", &UserUnknownPhrases, USERUNKNOWNPHRASES, 372,
         "n'est pas habilit\351 \340 recevoir des emails\r\nou n'existe pas"},
        {"quoted percent sign", &MailboxUnavailablePhrases, MAILBOXUNAVAILABLEPHRASES, 141,
         "\"%lsmtp-e-smtp_opentmo, timed out opening connection\""},
        {"trailing blank in first part", &HostErrorPhrases, HOSTERRORPHRASES, 11, "451 |: name server timeout"},
        {"leading tab", &MailboxFullPhrases, MAILBOXFULLPHRASES, 35, "\treceiver mailbox full"},
        {"cp1252 a-tilde", &MailboxFullPhrases, MAILBOXFULLPHRASES, 46,
         "excedeu o limite de capacidade de armazenamento e por isso n\343o pode receber mensagens"},
        {"two blanks before a bracket, CR LF after one", &MailboxFullPhrases, MAILBOXFULLPHRASES, 81,
         "the following mail was not delivered to  <|>\r\nsince the mailbox size of the recipient was exceeded"},
        {"CR LF and four blanks of indentation", &MessageTooLargePhrases, MESSAGETOOLARGEPHRASES, 4,
         "552 mail\r\n    file too large"},
        {"three parts with blanks at their ends", &MessageTooLargePhrases, MESSAGETOOLARGEPHRASES, 6,
         "552 message size of | bytes exceeds site limit of | bytes"},
        {"capital U-umlaut kept as 0xDC", &DeliveryFailedPhrases, DELIVERYFAILEDPHRASES, 24,
         "subject: mail \334bertragung gescheitert"},
        {"UTF-7 forms as they stand in undecoded mail", &DeliveryFailedPhrases, DELIVERYFAILEDPHRASES, 63,
         "+anw-bermittlung an folgende empf+aoq-nger fehlgeschlagen."},
        {"trailing blank", &BlockedPhrases, BLOCKEDPHRASES, 42, "connection refused to: "},
        {"two blanks behind the dots", &RelayDeniedPhrases, RELAYDENIEDPHRASES, 0, "...  relaying denied"},
        {"CR LF then TAB inside a sentence", &AttachmentPhrases, ATTACHMENTPHRASES, 4,
         "this message has been rejected because it has\r\n\tan apparently executable attachment"},
        {"empty line inside the entry", &DelayedPhrases, DELAYEDPHRASES, 14,
         "e-mail delivery confirmation\r\n----------------------------\r\n\r\n(e) your message was delivered to "
         "the following recipient"},
        {"second part starts with a blank and holds CR LF", &DelayedPhrases, DELAYEDPHRASES, 2,
         "warning: message still undelivered after | days\r\nwill keep trying until message is"},
        {"host name from the settings", &BlacklistPhrases, BLACKLISTPHRASES, 8,
         "blocked using " KELVANE_SPAMCOP_LOOKUP_ZONE},
        {"domain from the settings", &ChallengePhrases, CHALLENGEPHRASES, 1,
         KELVANE_SPAMBLOCKER_PROVIDER_DOMAIN "/wam/addme?"},
        {"blanks on both sides of the separator", &AutoReplyPhrases, AUTOREPLYPHRASES, 171, "ik ben | afwezig"},
        {"cp1252 u-umlaut", &AutoReplyPhrases, AUTOREPLYPHRASES, 97,
         "ich bin f\374r ein paar tage in urlaub und voraussichtlich"},
        {"quoted-printable twin", &AutoReplyPhrases, AUTOREPLYPHRASES, 96,
         "ich bin f=fcr ein paar tage in urlaub und voraussichtlich"},
        {"inner quotes", &AutoReplyPhrases, AUTOREPLYPHRASES, 18,
         "this is an automated response from the \"vacation\" program"},
        {"cp1252 e-acute", &UnsubscribeKeywords, UNSUBSCRIBEKEYWORDS, 2, "d\351sabonnement"},
        {"first subscribe keyword", &SubscribeKeywords, SUBSCRIBEKEYWORDS, 0, "subscribe"},
        {"first unsubscribe keyword", &UnsubscribeKeywords, UNSUBSCRIBEKEYWORDS, 0, "unsubscribe"},
    };
    for (const ExactEntry& c : cases) {
        SCOPED_TRACE(std::string(c.where) + ", entry " + std::to_string(c.index));
        // Neighbouring rows often share a table; building it again for each row keeps the rows
        // independent of their order.
        c.build();
        // Ends the test before the unchecked index below could read past the end of a table that
        // has become too short.
        ASSERT_LT(c.index, c.table->size());
        EXPECT_EQ((*c.table)[c.index], c.bytes);
    }

    // The only repeated entry: it keeps its place although it can never decide a match.
    USERUNKNOWNPHRASES();
    // Removing the second copy would move every later entry down by one, so the rows above for
    // 369, 372, 387 and 405 would no longer match.
    EXPECT_EQ(UserUnknownPhrases[341], UserUnknownPhrases[330]);
}

// The embedded names are settings; whatever a deployment sets must still make valid parts.
TEST(ProviderSettings, EveryEmbeddedNameFitsIntoAPart)
{
    const std::string_view names[] = {
        KELVANE_SPAMCOP_DOMAIN, KELVANE_SPAMCOP_LOOKUP_ZONE, KELVANE_SPAMCOP_WEB_HOST,
        KELVANE_ANTISPAM_SITE_DOMAIN, KELVANE_PROVIDER_BLACKLIST_HOST, KELVANE_PROVIDER_ABUSE_ADDRESS,
        KELVANE_BLOCKING_LIST_SITE_DOMAIN, KELVANE_DIRECTORY_USER_NAME, KELVANE_WEBMAIL_REFUSING_DOMAIN,
        KELVANE_SPAMBLOCKER_PROVIDER_DOMAIN, KELVANE_CHALLENGE_SERVICE_WEB_HOST, KELVANE_ANTISPAM_PRODUCT_WEB_HOST,
        KELVANE_CHALLENGE_REGISTER_DOMAIN, KELVANE_TMDA_PROVIDER_DOMAIN, KELVANE_SPAM_FILTER_SERVICE_WEB_HOST,
        KELVANE_FRIENDS_SYSTEM_WEB_HOST, KELVANE_SPAMAMBUSH_PROVIDER_WEB_HOST, KELVANE_WEBMAIL_VERIFY_WEB_HOST,
        KELVANE_CHALLENGE_MAIL_SERVICE_WEB_HOST, KELVANE_CHALLENGE_AUTH_WEB_HOST,
        KELVANE_SPAMINATOR_PROVIDER_DOMAIN,
    };
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        // An empty name would cut its phrase short: "blocked using " followed by nothing would
        // match a refusal that names some other list.
        EXPECT_FALSE(name.empty());
        // A capital could never match the lower-cased mail, and a bar would split the name into
        // two parts that are looked for separately.
        EXPECT_EQ(name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ|\"\\\r\n\t "), std::string_view::npos);
    }
    // The list's lookup zone and web host are subdomains of its domain.
    const std::string dotDomain = "."s + KELVANE_SPAMCOP_DOMAIN;
    // The dot in front demands a real subdomain: for the domain "example.org", "bl.example.org"
    // passes, while "badexample.org" and "example.org" itself do not.
    EXPECT_TRUE(std::string_view(KELVANE_SPAMCOP_LOOKUP_ZONE).ends_with(dotDomain));
    EXPECT_TRUE(std::string_view(KELVANE_SPAMCOP_WEB_HOST).ends_with(dotDomain));
}

}  // namespace
