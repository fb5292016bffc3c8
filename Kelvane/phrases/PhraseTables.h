// The sixteen phrase and keyword tables of the bounce classifier and their builders.
//
// Each builder empties its table, sizes it to exactly its number of entries and assigns them
// in index order. The library's load-time entry point calls every builder once, before the
// first classification; afterwards the tables are only read, so no lock guards them.
//
// Entries are raw Windows-1252 byte strings (never UTF-8): they are matched against the raw,
// lower-cased bytes of received mail. A phrase entry's parts are separated by '|'; keyword
// entries hold no '|'.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

using PHRASETABLE = std::vector<std::string>;

extern PHRASETABLE UserUnknownPhrases;         // code 10
extern PHRASETABLE MailboxUnavailablePhrases;  // code 20
extern PHRASETABLE HostErrorPhrases;           // code 21
extern PHRASETABLE MailboxFullPhrases;         // code 22
extern PHRASETABLE MessageTooLargePhrases;     // code 23
extern PHRASETABLE DeliveryFailedPhrases;      // code 40
extern PHRASETABLE BlockedPhrases;             // code 50
extern PHRASETABLE BlacklistPhrases;           // code 51
extern PHRASETABLE SpamPhrases;                // code 52
extern PHRASETABLE AttachmentPhrases;          // code 53
extern PHRASETABLE RelayDeniedPhrases;         // code 54
extern PHRASETABLE AutoReplyPhrases;           // code 60
extern PHRASETABLE DelayedPhrases;             // code 70
extern PHRASETABLE ChallengePhrases;           // code 100
extern PHRASETABLE SubscribeKeywords;          // code 80
extern PHRASETABLE UnsubscribeKeywords;        // code 90

void USERUNKNOWNPHRASES();
void MAILBOXUNAVAILABLEPHRASES();
void HOSTERRORPHRASES();
void MAILBOXFULLPHRASES();
void MESSAGETOOLARGEPHRASES();
void DELIVERYFAILEDPHRASES();
void BLOCKEDPHRASES();
void BLACKLISTPHRASES();
void SPAMPHRASES();
void ATTACHMENTPHRASES();
void RELAYDENIEDPHRASES();
void AUTOREPLYPHRASES();
void DELAYEDPHRASES();
void CHALLENGEPHRASES();
void SUBSCRIBEKEYWORDS();
void UNSUBSCRIBEKEYWORDS();

}  // namespace kelvane
