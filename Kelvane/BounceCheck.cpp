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

std::array<const PHRASETABLE *, BounceClassifier::PhraseTableCount> TablesInTestOrder(const PhraseCatalogue &c)
{
    return {c.userUnknown, c.blacklist,   c.spam,      c.attachment,  c.relayDenied,
            c.blocked,     c.challenge,   c.autoReply, c.delayed,     c.hostError,
            c.mailboxFull, c.messageTooLarge, c.mailboxUnavailable, c.deliveryFailed};
}

// The provider notices are tried after the first thirteen tables.
constexpr size_t TablesBeforeNotices = 13;

bool TakesBouncedAddress(int32_t code)
{
    return code != AutoReply && code != SubscribeRequest && code != UnsubscribeRequest && code != Challenge;
}

}  // namespace

const std::array<int32_t, BounceClassifier::PhraseTableCount> BounceClassifier::PhraseTableCodes = {
    UserUnknown, Blacklisted,  Spam,        AttachmentRefused, RelayDenied,     Blocked,            Challenge,
    AutoReply,   Delayed,      HostError,   MailboxFull,       MessageTooLarge, MailboxUnavailable, DeliveryFailed,
};

BounceClassifier::BounceClassifier(const PhraseCatalogue &catalogue)
    : tables_(TablesInTestOrder(catalogue)),
      subscribe_(catalogue.subscribe),
      unsubscribe_(catalogue.unsubscribe),
      matcher_(tables_)
{
}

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
    const auto tryTable = [&](size_t index) {
        const int32_t position = matching == PhraseMatching::OnePass ? matcher_.Match(index, occurrences)
                                                                     : MatchPhrasesLiteral(*tables_[index], text);
        if (position > 0) {
            result.code = PhraseTableCodes[index];
            result.matchPosition = position;
        }
    };

    for (size_t i = 0; i < TablesBeforeNotices && result.code == 0; ++i)
        tryTable(i);
    bool fromNotice = false;
    if (result.code == 0) {
        ProviderNotice notice = CHECKPROVIDERNOTICE(message);
        if (notice.code != 0) {
            result.code = notice.code;
            result.address = std::string(FittingAddress(notice.address));
            fromNotice = true;
        }
    }
    if (result.code == 0)
        tryTable(TablesBeforeNotices);
    if (result.code == 0 && HasRequestKeyword(text, *unsubscribe_))
        result.code = UnsubscribeRequest;
    if (result.code == 0 && HasRequestKeyword(text, *subscribe_))
        result.code = SubscribeRequest;

    if (result.code > 0 && !fromNotice) {
        const std::string address = TakesBouncedAddress(result.code) ? GETBOUNCEDADDRESS(text, result.matchPosition)
                                                                     : GETAUTOREPLYADDRESS(text);
        result.address = std::string(FittingAddress(address));
    }
    if (result.code > 0 && result.address.empty())
        result.code = NoAddressFound;
    result.code = APPLYPROVIDERRULE(result.code, result.address, text);
    return result;
}

int32_t APPLYPROVIDERRULE(int32_t code, std::string_view address, std::string_view text)
{
    if (code != MailboxUnavailable)
        return code;
    for (std::string_view domain : FreeMailProviderDomains)
        if (FindText(address, domain) != NotFound)
            return FindText(text, "mailbox unavailable") != NotFound ? UserUnknown : MailboxUnavailable;
    return code;
}

}  // namespace kelvane
