// The bounce check's order of tests and its address rules.
#include "Kelvane/BounceCheck.h"

#include "Kelvane/AddressBuffer.h"
#include "Kelvane/AddressSearch.h"
#include "Kelvane/LiteralPhraseMatcher.h"
#include "Kelvane/ProviderNotice.h"
#include "Kelvane/ProviderSettings.h"
#include "Kelvane/RequestKeywords.h"
#include "Kelvane/TextOps.h"
#include "Kelvane/TextPreparation.h"

namespace kelvane {

namespace {

// Turns one mail into a category code and the address it is about. Check prepares the text once,
// then runs a chain of tests that goes on while the code is 0, so an earlier test hides a later
// one; an auto-reply known by its header entry alone is the exception and can be overruled. Tables
// are addressed by their index in the test order, which the pointer array, the code array and the
// matcher share. Once a code stands, the address is settled, and its absence or its provider can
// still change the code.
std::array<const PHRASETABLE *, BounceClassifier::PhraseTableCount> TablesInTestOrder(const PhraseCatalogue &c)
{
    return {c.userUnknown, c.blacklist,   c.spam,      c.attachment,  c.relayDenied,
            c.blocked,     c.challenge,   c.autoReply, c.delayed,     c.hostError,
            c.mailboxFull, c.messageTooLarge, c.mailboxUnavailable, c.deliveryFailed};
}

// Runs parallel to the array above: slot i holds the code of table i, so an entry moved in one
// must move in the other. DeliveryFailed has to stay last, because the notices are tried just
// before it.
constexpr std::array<int32_t, BounceClassifier::PhraseTableCount> CodesInTestOrder = {
    UserUnknown, Blacklisted,  Spam,        AttachmentRefused, RelayDenied,     Blocked,            Challenge,
    AutoReply,   Delayed,      HostError,   MailboxFull,       MessageTooLarge, MailboxUnavailable, DeliveryFailed,
};

// The loop has no bound of its own: in a constant expression, a code absent from the array stops
// the build. AutoReply gives 7.
constexpr size_t IndexOfCode(int32_t code)
{
    size_t i = 0;
    while (CodesInTestOrder[i] != code)
        ++i;
    return i;
}

// The provider notices are tried after the first thirteen tables.
constexpr size_t TablesBeforeNotices = 13;
constexpr size_t AutoReplyIndex = IndexOfCode(AutoReply);
// The matcher's extra table: the auto-reply entries after the header entry.
constexpr size_t AutoReplyAfterHeaderIndex = BounceClassifier::PhraseTableCount;

// For these four codes Check takes the sender from the From: line; a delay still concerns a
// recipient, so Delayed is not among them.
bool TakesBouncedAddress(int32_t code)
{
    return code != AutoReply && code != SubscribeRequest && code != UnsubscribeRequest && code != Challenge;
}

size_t IndexOf(const PHRASETABLE &table, std::string_view entry)
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == entry)
            return i;
    return std::string_view::npos;
}

// An index of npos, or that of the last entry, gives an empty table. With five entries and index
// 2, entries 3 and 4 are copied.
PHRASETABLE EntriesAfter(const PHRASETABLE &table, size_t index)
{
    return index < table.size() ? PHRASETABLE(table.begin() + static_cast<ptrdiff_t>(index) + 1, table.end())
                                : PHRASETABLE();
}

}  // namespace

const std::array<int32_t, BounceClassifier::PhraseTableCount> BounceClassifier::PhraseTableCodes = CodesInTestOrder;

// Members are initialised in the order the class declares them, so matcher_ must stay declared
// last: MatcherTables reads tables_ and takes the address of autoReplyAfterHeader_.
BounceClassifier::BounceClassifier(const PhraseCatalogue &catalogue)
    : tables_(TablesInTestOrder(catalogue)),
      subscribe_(catalogue.subscribe),
      unsubscribe_(catalogue.unsubscribe),
      autoRepliedEntry_(IndexOf(*catalogue.autoReply, AutoRepliedHeaderEntry)),
      autoReplyAfterHeader_(EntriesAfter(*catalogue.autoReply, autoRepliedEntry_)),
      matcher_(MatcherTables())
{
}

std::vector<const PHRASETABLE *> BounceClassifier::MatcherTables() const
{
    std::vector<const PHRASETABLE *> tables(tables_.begin(), tables_.end());
    tables.push_back(&autoReplyAfterHeader_);
    return tables;
}

// Codes that come from no phrase table, such as 30, 80 and 90, give null.
const PHRASETABLE *BounceClassifier::TableOf(int32_t code) const
{
    for (size_t i = 0; i < PhraseTableCount; ++i)
        if (PhraseTableCodes[i] == code)
            return tables_[i];
    return nullptr;
}

BounceResult BounceClassifier::Check(std::string_view message, std::string_view ignoreList,
                                     PhraseMatching matching) const
{
    BounceResult result;
    message = message.substr(0, MaxMessageBytes);
    const std::string text = PrepareText(message, ignoreList);

    PhraseMatcher::Occurrences occurrences;
    if (matching == PhraseMatching::OnePass)
        occurrences = matcher_.Scan(text);
    // Index 14 lies past the end of tables_, so the extra table has to be picked by name here.
    const auto find = [&](size_t index) {
        const PHRASETABLE &table = index == AutoReplyAfterHeaderIndex ? autoReplyAfterHeader_ : *tables_[index];
        return matching == PhraseMatching::OnePass ? matcher_.Find(index, occurrences) : FindPhraseLiteral(table, text);
    };
    // The deciding entry: the address search looks for its line.
    size_t decidingEntry = 0;
    std::string_view phrase;
    // Code, position and phrase change together, so the address search works on the hit that
    // decided, even after a later table has replaced the auto-reply.
    const auto take = [&](size_t index, const PhraseHit &hit) {
        result.code = PhraseTableCodes[index];
        result.matchPosition = hit.position;
        decidingEntry = hit.entry;
        phrase = (*tables_[index])[hit.entry];
    };
    const auto tryTable = [&](size_t index) {
        if (const PhraseHit hit = find(index); hit.Found())
            take(index, hit);
    };

    for (size_t i = 0; i < TablesBeforeNotices && result.code == 0; ++i)
        tryTable(i);
    // The code is tested first because decidingEntry means nothing before a take. If the header
    // entry is absent from the table, autoRepliedEntry_ is npos and equals no hit's entry.
    if (result.code == AutoReply && decidingEntry == autoRepliedEntry_ && !find(AutoReplyAfterHeaderIndex).Found()) {
        // A delivery report marked as automatic: the first later table that
        // matches decides, unless it is the delay table.
        for (size_t i = AutoReplyIndex + 1; i < PhraseTableCount; ++i) {
            const PhraseHit hit = find(i);
            if (!hit.Found())
                continue;
            if (PhraseTableCodes[i] != Delayed)
                take(i, hit);
            // Stops at the first hit, taken or not. The delay table is tried first, at index 8, so
            // a delay phrase keeps code 60 even if a mailbox-full phrase would match at index 10.
            break;
        }
    }
    bool fromNotice = false;
    if (result.code == 0) {
        // Reads the mail itself, not the prepared text, and brings its own address, so the search
        // below is skipped.
        ProviderNotice notice = CHECKPROVIDERNOTICE(message);
        if (notice.code != 0) {
            result.code = notice.code;
            result.address = std::string(FittingAddress(notice.address));
            fromNotice = true;
        }
    }
    if (result.code == 0)
        tryTable(TablesBeforeNotices);
    // Tried before the subscribe keywords, so a mail that matches both gives 90.
    if (result.code == 0 && HasRequestKeyword(text, *unsubscribe_))
        result.code = UnsubscribeRequest;
    if (result.code == 0 && HasRequestKeyword(text, *subscribe_))
        result.code = SubscribeRequest;

    if (result.code > 0 && !fromNotice) {
        const std::string address = TakesBouncedAddress(result.code)
                                        ? GETBOUNCEDADDRESS(text, result.matchPosition, phrase)
                                        : GETAUTOREPLYADDRESS(text);
        result.address = std::string(FittingAddress(address));
    }
    // Holds for notices and requests too. The provider rule below then leaves the 30 alone, as it
    // acts on 20 only.
    if (result.code > 0 && result.address.empty())
        result.code = NoAddressFound;
    result.code = APPLYPROVIDERRULE(result.code, result.address, text);
    return result;
}

int32_t APPLYPROVIDERRULE(int32_t code, std::string_view address, std::string_view text)
{
    if (code != MailboxUnavailable)
        return code;
    // The domain is looked for anywhere in the address, and the first one found settles the
    // result.
    for (std::string_view domain : FreeMailProviderDomains)
        if (FindText(address, domain) != NotFound)
            return FindText(text, "mailbox unavailable") != NotFound ? UserUnknown : MailboxUnavailable;
    return code;
}

}  // namespace kelvane
