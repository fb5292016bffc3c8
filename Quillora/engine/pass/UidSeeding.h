// The known UIDs a new inbox folder starts with: the store's making (LoginDecision.h
// decides when, and notes first what the folder's autoresponders are owed there).
//
// An account's folder that has no store of known UIDs yet (its account is new, or moved to
// another server name, login or sharing) is given, at the first look that meets it, every
// UID that the other inbox folders of the same login know: those of the accounts that read
// mail now and those kept aside (KeptAside.h). What was downloaded there was answered
// there, or waits for those who read the mailbox when it came (AnswerBy.h); downloaded
// again, it would cost the transfer of every copy kept on the server, and the
// autoresponders that arrive now would answer mail that came before them. So, as for an
// autoresponder that joins a shared inbox, only mail that comes from then on is theirs. A
// folder of a login that no other folder has starts empty and takes what the server holds.
//
// The login alone decides, not the server's name: a provider's names may resolve to other
// addresses, or no longer resolve. A UID of another server of the same login costs only
// the message that this server gives the very same UID, which is then never downloaded;
// UIDs that this server does not give are dropped by its first download (unless [Service]
// KeepUIDLs).
//
// A folder kept aside (KeptAside.h) that an account reads again is started anew the same
// way, its own known UIDs kept beside those of its login: what came while nobody read it
// was downloaded and answered elsewhere, or is owed by those who read it then. Its noted
// reach of the server (ServerReach.h) goes with the restart: it tells of a reading that
// stopped, and the clean-up of another account waits for the folder from its return.
//
// Once started, a folder is marked so (".Seeded"), even when nothing was known elsewhere,
// so that it is never seeded again: not with what was downloaded after its autoresponders
// came (while their server did not answer, say), nor when its own store has lost every
// UID to the pruning of downloads. The store is put together in the folder's ".Seeding"
// and moved in, its own file last, before the mark: the folder has a store only once it
// has all of it.
#pragma once

#include <string>
#include <vector>

#include "Quillora/store/AccountInfo.h"

// Whether the folder holds any file of a store of known UIDs. (A store that lost every UID
// to the pruning of a download may have no main file left: that alone tells nothing.) A
// folder that cannot be listed raises CException; one that is not there holds none.
bool HasUidStoreFiles(const std::string& folder);

// Builds the folder's store from the known UIDs of the sources' stores aside and moves it
// in (see above); the number of UIDs it holds. Failures raise CException.
int SeedUidStore(const std::string& folder, const std::vector<std::string>& sources);

// Every account of the login with an inbox folder waits this pass (IsActive 0); their
// autoresponders' names, for the ERROR that says why.
std::string HoldAccountsOfTheLogin(std::vector<CAccountInfo>& accounts, const std::string& login);
