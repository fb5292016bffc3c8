// Who a folder's messages are owed to when autoresponders arrive; see OwedOnArrival.h.
#include "Quillora/engine/pass/OwedOnArrival.h"

#include <algorithm>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/pass/UidSeeding.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";

using UidSet = std::unordered_set<std::string>;

bool Names(const std::vector<std::string>& guids, const std::string& guid) {
  return std::find(guids.begin(), guids.end(), guid) != guids.end();
}

// Another folder of the account's login, as far as arrivals ask about it.
struct OtherFolder {
  std::vector<std::string> readers;  // its record's autoresponders
  UidSet known;
  OwedUids owed;
};

// The other folders of root of the account's login that have a record. Failures (a record,
// store or list that cannot be read) raise CException: what an arrival saw cannot be told
// without it.
std::vector<OtherFolder> OtherFoldersOfTheLogin(const CAccountInfo& account, const std::string& root) {
  std::vector<OtherFolder> others;
  for (const std::string& name : InboxFolderNames(root)) {
    const std::string folder = JoinPath(root, name);
    if (ComparableFolderPath(folder) == ComparableFolderPath(account.AccountFolder)) continue;
    // A record that cannot be read may name an arrival: what it saw cannot be told, and
    // the failure ends the noting (to be tried again).
    InboxFolderRecord record;
    if (!ReadInboxFolderRecord(folder, record) || !record.recorded) continue;
    if (!SameLogin(record.login, account.LoginName)) continue;
    others.push_back({record.guids, ReadKnownUidls(JoinPath(folder, kUidStoreName)), ReadOwedUids(folder)});
  }
  return others;
}

// The account's autoresponders that the list does not name, in lower case.
std::vector<std::string> NotNamedIn(const CAccountInfo& account, const std::vector<std::string>& named) {
  std::vector<std::string> arrivals;
  for (const std::string& guid : account.ListGuids) {
    const std::string key = ToLowerAscii(guid);
    if (IsGuidText(key) && !Names(named, key)) arrivals.push_back(key);
  }
  return arrivals;
}

// Adds what the arrivals are owed to owed; the number of entries added. here: the UIDs the
// folder knows (or will); hereIsItsOwn: here is the folder's own store, not what it is
// given from the others; readBefore: those who read the folder before (its record), with
// ownBefore the UIDs they saw there.
int AddOwed(const std::vector<std::string>& arrivals, const UidSet& here, bool hereIsItsOwn,
            const std::vector<std::string>& readBefore, const UidSet& ownBefore,
            const std::vector<OtherFolder>& others, OwedUids& owed) {
  int added = 0;
  std::vector<std::string> newcomers;
  std::vector<std::pair<std::string, UidSet>> returning;  // with what each saw
  for (const std::string& guid : arrivals) {
    UidSet seen;
    bool readTheMailbox = false;
    if (Names(readBefore, guid)) {
      readTheMailbox = true;
      seen = ownBefore;
    }
    for (size_t i = 0; i < others.size(); ++i) {
      if (!Names(others[i].readers, guid)) continue;
      readTheMailbox = true;
      for (const std::string& uid : others[i].known) {
        // What that folder still owes it, it never took there.
        const auto still = others[i].owed.find(uid);
        if (still == others[i].owed.end() || still->second.count(guid) == 0) seen.insert(uid);
      }
    }
    if (!readTheMailbox) {
      newcomers.push_back(guid);
      continue;
    }
    for (const std::string& uid : here)
      if (seen.count(uid) == 0 && owed[uid].insert(guid).second) ++added;
    returning.emplace_back(guid, std::move(seen));
  }
  // What the mailbox's other folders know and this one has not downloaded came before the
  // newcomers: when it is downloaded here, it is owed to the others alone.
  if (!newcomers.empty() && hereIsItsOwn) {
    for (const OtherFolder& other : others) {
      for (const std::string& uid : other.known) {
        if (here.count(uid) != 0 || owed.count(uid) != 0) continue;
        std::set<std::string>& owners = owed[uid];
        ++added;
        for (const std::string& guid : readBefore) owners.insert(guid);
        for (const auto& [guid, seen] : returning)
          if (seen.count(uid) == 0) owners.insert(guid);
      }
    }
  }
  return added;
}

void LogNoted(const CAccountInfo& account, int added) {
  if (added == 0) return;
  WriteEventLog(LOG_INFO,
                "Autoresponder(s) %s came to the inbox folder \"%s\": %i message(s) of the mailbox are noted with "
                "those who owe them an answer there, so that a newcomer answers only what comes after it and one "
                "that missed mail elsewhere answers it here.\n",
                account.ListNames.c_str(), account.AccountFolder.c_str(), added);
}

// The folder's list, where the noting added to it. Failures raise CException.
void Write(const CAccountInfo& account, const OwedUids& owed, int added) {
  if (added == 0) return;
  WriteOwedUids(account.AccountFolder, owed);
  LogNoted(account, added);
}

void NoteOnArrival(const CAccountInfo& account, const std::string& root) {
  InboxFolderRecord record;
  // Only a record says who read the folder; one that cannot be read names nobody for sure,
  // and nothing is noted rather than too much.
  try {
    if (!ReadInboxFolderRecord(account.AccountFolder, record) || !record.recorded) record.guids.clear();
  } catch (const CException&) {
    return;
  }
  const std::vector<std::string> arrivals = NotNamedIn(account, record.guids);
  if (arrivals.empty()) return;
  const std::vector<OtherFolder> others = OtherFoldersOfTheLogin(account, root);
  OwedUids owed = ReadOwedUids(account.AccountFolder);
  const int added = AddOwed(arrivals, ReadKnownUidls(JoinPath(account.AccountFolder, kUidStoreName)), true, record.guids, {}, others, owed);
  Write(account, owed, added);
}

}  // namespace

void NoteOwedAtStart(const CAccountInfo& account, const StartingFolder& start, const std::string& root) {
  const std::vector<std::string> arrivals = NotNamedIn(account, {});
  if (arrivals.empty()) return;
  const std::vector<OtherFolder> others = OtherFoldersOfTheLogin(account, root);
  OwedUids owed = ReadOwedUids(account.AccountFolder);
  const int added = AddOwed(arrivals, start.given, false, start.readBefore, start.ownBefore, others, owed);
  Write(account, owed, added);
}

void NoteOwedOnArrival(std::vector<CAccountInfo>& accounts, const std::string& root,
                       const std::set<std::string>& started, std::set<std::string>& unnoted) {
  for (CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty() || started.count(ComparableFolderPath(account.AccountFolder)) != 0) continue;
    try {
      NoteOnArrival(account, root);
    } catch (const CException& error) {
      // The login's other accounts wait too: their clean-ups would take this folder's
      // known UIDs for its arrivals' downloads.
      const std::string held = HoldAccountsOfTheLogin(accounts, account.LoginName);
      unnoted.insert(ComparableFolderPath(account.AccountFolder));
      WriteEventLog(LOG_ERROR, "What autoresponder(s) " + account.ListNames + " are owed in the inbox folder \"" +
                                   account.AccountFolder + "\" could not be noted: " + error.GetErrorMessage() +
                                   " The mail of autoresponder(s) " + held + " waits.\n");
      NotePassStepFailed();
    }
  }
}
