// Load order of the table builders and the catalogue over their tables.
#include "Kelvane/LibraryCatalogue.h"

#include "Kelvane/phrases/PhraseTables.h"

namespace kelvane {

// Refills the phrase tables in one fixed sequence and hands out a catalogue of their addresses.
// Taking the addresses needs no filled tables, but code that reads phrases through the catalogue
// needs the builders to have run first.
void BuildPhraseTables()
{
    USERUNKNOWNPHRASES();
    MAILBOXUNAVAILABLEPHRASES();
    HOSTERRORPHRASES();
    MAILBOXFULLPHRASES();
    MESSAGETOOLARGEPHRASES();
    DELIVERYFAILEDPHRASES();
    BLOCKEDPHRASES();
    SPAMPHRASES();
    BLACKLISTPHRASES();
    RELAYDENIEDPHRASES();
    ATTACHMENTPHRASES();
    DELAYEDPHRASES();
    AUTOREPLYPHRASES();
    CHALLENGEPHRASES();
    SUBSCRIBEKEYWORDS();
    UNSUBSCRIBEKEYWORDS();
}

PhraseCatalogue LibraryTables()
{
    // Entries are matched by position, and this is not the build order: here the blacklist table
    // stands before the spam table.
    return PhraseCatalogue{&UserUnknownPhrases,  &MailboxUnavailablePhrases, &HostErrorPhrases,
                           &MailboxFullPhrases,  &MessageTooLargePhrases,    &DeliveryFailedPhrases,
                           &BlockedPhrases,      &BlacklistPhrases,          &SpamPhrases,
                           &AttachmentPhrases,   &RelayDeniedPhrases,        &AutoReplyPhrases,
                           &DelayedPhrases,      &ChallengePhrases,          &SubscribeKeywords,
                           &UnsubscribeKeywords};
}

}  // namespace kelvane
