// The inbox folders of each login as the start of a pass reads them for its decision
// (LoginDecision.h): their records, read once, and what every folder of a login knows,
// read only when the decision needs it.
//
// A folder belongs to the login of the account that reads it, else to its record's. One
// whose login comes from its name alone (its record cannot be read, or an older version
// made it without one) has the name's form of the login (lower case, and the characters a
// file name cannot hold made hyphens, MakeFolderName): it belongs to every login of that
// form, whose decisions all wait for it when it cannot be read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Quillora/engine/pass/OwedOnArrival.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/AccountInfo.h"

struct LoginFolder {
  std::string path;
  CAccountInfo* account = nullptr;  // the account that reads it now
  std::string login;                // the account's, else its record's (or name's)
  InboxFolderRecord record;
  std::string unreadable;  // why its record cannot be read; empty when it could be
  // When a download last got its server's listing, and last took everything listed, in
  // nanoseconds since 1970 (0: never noted), as the folder stood before any decision
  // (ServerReach.h).
  std::int64_t listed = 0, taken = 0;
};

// Every inbox folder of the root, and the folder of each account that has none yet.
std::vector<LoginFolder> ReadLoginFolders(std::vector<CAccountInfo>& accounts, const std::string& root);

// The folders by login (lower case): those of each login an account reads, and of each
// other login its folders name.
std::map<std::string, std::vector<LoginFolder*>> FoldersByLogin(std::vector<LoginFolder>& folders,
                                                                const std::vector<CAccountInfo>& accounts);

// By autoresponder (GUID in lower case): the last time, in nanoseconds since 1970, that
// the folder it reads now reached its server while its record named it (the reach noted
// after the record was last written, ServerReach.h), as the folders stand before the
// decisions write anything. A folder kept aside until now tells of a reading that stopped,
// and one whose record does not name the autoresponder yet of somebody else's: neither
// counts; nor does a reach older than another folder's last sign of the autoresponder (a
// record naming it written later, a start or return there, or a reach while naming it),
// which tells of a stint before it went there. Whatever cannot be read counts as no
// reading.
std::map<std::string, std::int64_t> ReadingSince(const std::vector<LoginFolder>& folders);

// The record's GUIDs when there is a record: a folder without one names nobody for sure.
const std::vector<std::string>& NamedBy(const InboxFolderRecord& record);

// What every folder of a login knows, and who read each.
struct LoginKnowledge {
  struct Known {
    bool hasStore = false;
    UidSet uids;
    OwedUids owed;  // its list of owed messages
  };
  std::map<std::string, Known> known;         // by path: every folder
  std::map<std::string, OtherFolder> others;  // by path: those with a record

  // Every UID a folder of the login knows.
  UidSet Everything() const;
  // The folders with a record but that one.
  std::vector<OtherFolder> OthersThan(const std::string& path) const;
};

// Read for the folders; a record, store or list that cannot be read raises CException.
LoginKnowledge ReadLoginKnowledge(const std::vector<LoginFolder*>& folders);
