// The bounce check: prepares the text of one received mail, tries the phrase
// tables category by category in their fixed order, the provider notices and the
// request keywords, finds the address the mail is about and returns the category
// code. A classifier holds only read-only data built from the tables, so one
// instance may serve several threads.
//
// Delivery reports of today's mail servers carry "Auto-Submitted: auto-replied"
// (RFC 3834), which the auto-reply table holds as an entry and tests before most
// failure tables. When the auto-reply table matches through that entry alone, the
// check goes on with the tables tested after it: a failure table that matches
// there decides (with its own address); the delay table, or no match, leaves the
// auto-reply.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Kelvane/PhraseMatcher.h"
#include "Kelvane/phrases/PhraseTables.h"

namespace kelvane {

enum BounceCode : int32_t {
    NotRecognised = 0,
    UserUnknown = 10,
    MailboxUnavailable = 20,
    HostError = 21,
    MailboxFull = 22,
    MessageTooLarge = 23,
    NoAddressFound = 30,
    DeliveryFailed = 40,
    Blocked = 50,
    Blacklisted = 51,
    Spam = 52,
    AttachmentRefused = 53,
    RelayDenied = 54,
    AutoReply = 60,
    Delayed = 70,
    SubscribeRequest = 80,
    UnsubscribeRequest = 90,
    Challenge = 100,
};

// The sixteen tables a classifier reads.
struct PhraseCatalogue {
    const PHRASETABLE *userUnknown;
    const PHRASETABLE *mailboxUnavailable;
    const PHRASETABLE *hostError;
    const PHRASETABLE *mailboxFull;
    const PHRASETABLE *messageTooLarge;
    const PHRASETABLE *deliveryFailed;
    const PHRASETABLE *blocked;
    const PHRASETABLE *blacklist;
    const PHRASETABLE *spam;
    const PHRASETABLE *attachment;
    const PHRASETABLE *relayDenied;
    const PHRASETABLE *autoReply;
    const PHRASETABLE *delayed;
    const PHRASETABLE *challenge;
    const PHRASETABLE *subscribe;
    const PHRASETABLE *unsubscribe;
};

// How the phrase tables are matched: both give the same results.
enum class PhraseMatching { OnePass, Literal };

struct BounceResult {
    int32_t code = 0;
    std::string address;  // at most 255 bytes
    int32_t matchPosition = 0;
};

// The auto-reply entry that delivery reports carry as a header.
inline constexpr std::string_view AutoRepliedHeaderEntry = "auto-submitted: auto-replied";

class BounceClassifier {
public:
    // The phrase tables in the order the check tries them; the provider notices
    // come between the last two.
    static constexpr size_t PhraseTableCount = 14;
    static const std::array<int32_t, PhraseTableCount> PhraseTableCodes;

    explicit BounceClassifier(const PhraseCatalogue &catalogue);

    // `ignoreList` must already be lower-cased; `message` is used up to its size.
    BounceResult Check(std::string_view message, std::string_view ignoreList,
                       PhraseMatching matching = PhraseMatching::OnePass) const;

    // The phrase table that gives `code`, or null.
    const PHRASETABLE *TableOf(int32_t code) const;

private:
    // The tables the matcher is built over: the fourteen in test order, then the
    // auto-reply entries after the header entry.
    std::vector<const PHRASETABLE *> MatcherTables() const;

    std::array<const PHRASETABLE *, PhraseTableCount> tables_;
    const PHRASETABLE *subscribe_;
    const PHRASETABLE *unsubscribe_;
    // Index of AutoRepliedHeaderEntry in the auto-reply table (npos: absent), and
    // the entries that follow it: the table matched through that entry alone when
    // its first hit is that entry and none of these matches.
    size_t autoRepliedEntry_;
    PHRASETABLE autoReplyAfterHeader_;
    PhraseMatcher matcher_;
};

// 20 for an address at the free-mail provider becomes 10 when the text says
// "mailbox unavailable".
int32_t APPLYPROVIDERRULE(int32_t code, std::string_view address, std::string_view text);

}  // namespace kelvane
