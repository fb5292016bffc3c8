// Inbox folders kept aside: a folder that no account reads any more but that still holds
// what belongs to its mailbox (known UIDs, answered messages whose deletion on the server
// is due). The user moved its autoresponders to another server name or login, a provider
// retired the name, a desk was deleted: whether the folder's mailbox is the one another
// account now reads cannot be told from names (a name that no longer resolves, two names
// of one service with different addresses). It waits, marked by a file ".KeptAside" and
// named once in a WARNING, until a download proves whose it is, or the user removes it.
//
// The proof is the server's own listing: when an account of the same login lists at least
// one UID that the folder knows, the folder read that mailbox. The account then takes the
// folder's answered messages into its own trash, and the folder's known UIDs go (the
// account has its own), so that the next look at the start of a pass removes it. A copy
// that comes from a folder of other names is marked as from another mailbox
// (DownloadPrefix.h): the clean-up deletes its message only once the server shows it is
// that very message (CleanUpPass.h).
#pragma once

#include <map>
#include <string>

struct CAccountInfo;
class CReadersNow;

inline constexpr const char* kKeptAsideName = ".KeptAside";

bool IsKeptAside(const std::string& folder);
// Marks the folder kept aside; true when it was not marked before. Failures raise
// CException.
bool MarkKeptAside(const std::string& folder);
// The folder is read again (its autoresponder came back): no longer kept aside. Failures
// raise CException.
void UnmarkKeptAside(const std::string& folder);

// At a download of the account, after its server listed its messages (by number): each
// folder kept aside beside the account's that the listing proves to be of its mailbox
// gives the account what it holds (see above). A folder that still stands for
// autoresponders away from its login (AbsentReaders.h; readers tells who reads what now)
// keeps its known UIDs, which tell what they saw there, and stays. A folder that fails
// stays as it is for the next download, named in a WARNING.
void AdoptKeptAsideFolders(const CAccountInfo& account, const std::map<int, std::string>& listing,
                           const CReadersNow& readers);
