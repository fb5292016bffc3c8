// What an arriving autoresponder is still owed; see OwedOnArrival.h.
#include "Quillora/engine/pass/OwedOnArrival.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";

// The UIDs the folder's store knows, in their stored form; none when it has no store.
// Failures raise CException.
std::unordered_set<std::string> KnownUids(const std::string& folder) {
  std::unordered_set<std::string> known;
  const std::string path = JoinPath(folder, kUidStoreName);
  if (!PathExists(path)) return known;
  CUidlStore store(path, true);
  for (int row = 0; row < store.GetCount(); ++row) {
    CUidlRecord record = store.GetAt(row);
    if (!record.IsDeleted()) known.insert(record.GetUidl());
  }
  return known;
}

// The autoresponders of the account that its folder's record does not name.
std::vector<std::string> Arrivals(const CAccountInfo& account) {
  InboxFolderRecord record;
  try {
    // Only a record says who read the folder: a name alone names at most one of them.
    if (!ReadInboxFolderRecord(account.AccountFolder, record) || !record.recorded) record.guids.clear();
  } catch (const CException&) {
    // Unreadable, so it names nobody for sure: nothing is owed rather than too much.
    return {};
  }
  std::vector<std::string> arrivals;
  for (const std::string& guid : account.ListGuids) {
    const std::string key = ToLowerAscii(guid);
    if (IsGuidText(key) && std::find(record.guids.begin(), record.guids.end(), key) == record.guids.end())
      arrivals.push_back(key);
  }
  return arrivals;
}

// The other folders of the login whose records name the autoresponder.
std::vector<std::string> FormerFolders(const CAccountInfo& account, const std::string& guid, const std::string& root) {
  std::vector<std::string> former;
  for (const std::string& name : InboxFolderNames(root)) {
    const std::string folder = JoinPath(root, name);
    if (ComparableFolderPath(folder) == ComparableFolderPath(account.AccountFolder)) continue;
    InboxFolderRecord record;
    try {
      if (!ReadInboxFolderRecord(folder, record) || !record.recorded) continue;
    } catch (const CException&) {
      continue;
    }
    if (SameLogin(record.login, account.LoginName) &&
        std::find(record.guids.begin(), record.guids.end(), guid) != record.guids.end())
      former.push_back(folder);
  }
  return former;
}

void NoteFor(const CAccountInfo& account, const std::string& root) {
  const std::vector<std::string> arrivals = Arrivals(account);
  if (arrivals.empty()) return;
  OwedUids owed = ReadOwedUids(account.AccountFolder);
  std::unordered_set<std::string> here;
  bool hereRead = false;
  std::string names;
  for (const std::string& guid : arrivals) {
    const std::vector<std::string> former = FormerFolders(account, guid, root);
    if (former.empty()) continue;  // new to the mailbox
    if (!hereRead) here = KnownUids(account.AccountFolder);
    hereRead = true;
    std::unordered_set<std::string> seen;
    for (const std::string& folder : former) seen.merge(KnownUids(folder));
    int missed = 0;
    for (const std::string& uid : here)
      if (seen.count(uid) == 0 && owed[uid].insert(guid).second) ++missed;
    if (missed > 0) names += (names.empty() ? "" : ", ") + guid + " (" + std::to_string(missed) + ")";
  }
  if (names.empty()) return;
  WriteOwedUids(account.AccountFolder, owed);
  WriteEventLog(LOG_INFO,
                "Autoresponder(s) %s (with the number of messages each missed) came to the inbox folder \"%s\" "
                "from other folders of the login \"%s\", which never downloaded messages that this one did: they "
                "are downloaded again for them while the server keeps them.\n",
                names.c_str(), account.AccountFolder.c_str(), account.LoginName.c_str());
}

}  // namespace

void NoteOwedOnArrival(const std::vector<CAccountInfo>& accounts, const std::string& root) {
  for (const CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty()) continue;
    try {
      NoteFor(account, root);
    } catch (const CException& error) {
      WriteEventLog(LOG_WARNING, "What autoresponder(s) " + account.ListNames + " missed before they came to the inbox "
                                     "folder \"" + account.AccountFolder + "\" could not be noted: " +
                                     error.GetErrorMessage() + " Those messages are left to the others that read "
                                     "them.\n");
    }
  }
}
