// The decision of who owes what, login by login; see LoginDecision.h.
#include "Quillora/engine/pass/LoginDecision.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/pass/AwayDesks.h"
#include "Quillora/engine/pass/LoginFolders.h"
#include "Quillora/engine/pass/OwedOnArrival.h"
#include "Quillora/engine/pass/UidSeeding.h"
#include "Quillora/engine/receive/AbsentReaders.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/receive/KeptAside.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/engine/receive/ServerReach.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/UidlStore.h"

namespace {

// The decision of one login: read, then written (see LoginDecision.h). Failures raise
// CException, and what was written by then is written again by the next look.
class CLoginDecision {
 public:
  CLoginDecision(const std::string& root, std::string login, std::vector<LoginFolder*> folders,
                 std::vector<const FolderToKeepAside*> aside, const CReadersNow& readersNow,
                 const std::map<std::string, std::int64_t>& readingSince)
      : m_login(std::move(login)),
        m_folders(folders),
        m_aside(std::move(aside)),
        m_away(root, m_login, readersNow, readingSince, std::move(folders)) {}

  void Make() {
    Read();
    MarkFoldersAside();
    StartFolders();
    NoteArrivals();
    m_away.WriteLists();
    WriteRecords();
  }

 private:
  // An account's folder, and what the decision does there.
  struct Reader {
    LoginFolder* facts = nullptr;
    bool comesBack = false;  // kept aside until now: starts anew
    bool starting = false;
    bool noting = false;  // its arrivals are owed something, or nothing, there
    Arrival arrival;
    OwedUids owed;
    int added = 0;
    std::vector<std::string> sources;  // of a starting folder: whose known UIDs it is given
    CAccountInfo& Account() const { return *facts->account; }
    const std::string& Folder() const { return facts->path; }
  };

  static void ThrowIfUnreadable(const LoginFolder& facts) {
    if (!facts.unreadable.empty()) throw CVekException(facts.unreadable);
  }

  void Read() {
    for (LoginFolder* facts : m_folders) {
      if (facts->account == nullptr) continue;
      // Who read the folder before cannot be told: nor who arrives.
      ThrowIfUnreadable(*facts);
      Reader reader;
      reader.facts = facts;
      reader.comesBack = IsPathThere(JoinPath(facts->path, kKeptAsideName));
      reader.starting = reader.comesBack || !IsPathThere(JoinPath(facts->path, kSeededName));
      if (reader.starting) {
        // A folder an older version made has its store already: it is only marked started.
        const bool hasStore = HasUidStoreFiles(facts->path);
        reader.noting = reader.comesBack || !hasStore;
        if (reader.noting) {
          reader.arrival.arrivals = NotNamedIn(reader.Account(), {});
          reader.arrival.hereIsItsOwn = false;
          if (reader.comesBack) reader.arrival.readBefore = NamedBy(facts->record);
        }
        if (reader.comesBack && hasStore) reader.sources.push_back(facts->path);
      } else {
        reader.arrival.readBefore = NamedBy(facts->record);
        reader.arrival.arrivals = NotNamedIn(reader.Account(), reader.arrival.readBefore);
        reader.noting = !reader.arrival.arrivals.empty();
      }
      m_readers.push_back(std::move(reader));
    }
    const bool awayWork = m_away.Find();
    if (!awayWork &&
        std::none_of(m_readers.begin(), m_readers.end(), [](const Reader& reader) { return reader.noting; }))
      return;

    // Someone arrives or leaves: every folder of the login is asked what it knows and who
    // read it.
    const LoginKnowledge knowledge = ReadLoginKnowledge(m_folders);
    for (Reader& reader : m_readers) {
      if (!reader.noting) continue;
      reader.owed = knowledge.known.at(reader.Folder()).owed;
      if (!reader.starting) {
        reader.arrival.here = knowledge.known.at(reader.Folder()).uids;
      } else {
        // A new folder is given what the login's other folders know (UidSeeding.h); one
        // back from aside keeps its own beside it, seen by those its record names.
        std::vector<std::string> given;
        for (const auto& [path, folder] : knowledge.known) {
          if (path == reader.Folder() || !folder.hasStore) continue;
          given.push_back(path);
          reader.arrival.here.insert(folder.uids.begin(), folder.uids.end());
        }
        if (!reader.sources.empty()) {
          reader.arrival.ownBefore = knowledge.known.at(reader.Folder()).uids;
          reader.arrival.here.insert(reader.arrival.ownBefore.begin(), reader.arrival.ownBefore.end());
        }
        // Its own store last: the others' UIDs come first in the one it starts with.
        given.insert(given.end(), reader.sources.begin(), reader.sources.end());
        reader.sources = std::move(given);
      }
      reader.added = AddOwed(reader.arrival, knowledge.OthersThan(reader.Folder()), reader.owed);
    }
    m_away.Reckon(knowledge);
  }

  void MarkFoldersAside() {
    for (const FolderToKeepAside* aside : m_aside) {
      if (!MarkKeptAside(aside->folder)) continue;
      WriteEventLog(LOG_WARNING,
                    "The inbox folder \"%s\" is no longer used, but keeps what belongs to the mailbox of the login "
                    "\"%s\" on the POP3 server \"%s\" (known UIDs, answered messages to delete on the server): it is "
                    "kept aside until a download from a server that lists its messages takes them, or until you "
                    "remove it.\n",
                    aside->folder.c_str(), aside->login.c_str(), aside->server.c_str());
    }
  }

  // What a starting folder's autoresponders are owed there is noted before its store is
  // made, and the store is made before the folder is marked started: a kill in between
  // starts it again, to the same result.
  void StartFolders() {
    for (const Reader& reader : m_readers) {
      if (!reader.starting) continue;
      CreateFolderTree(reader.Folder());
      int seeded = 0;
      if (reader.noting) {
        WriteNoted(reader);
        seeded = SeedUidStore(reader.Folder(), reader.sources);
      }
      WriteTextFile("", JoinPath(reader.Folder(), kSeededName));
      // Only once it is started anew: a kill before leaves it to start at the next look.
      if (reader.comesBack) {
        ForgetServerReach(reader.Folder());
        UnmarkKeptAside(reader.Folder());
      }
      if (seeded == 0) continue;
      std::string from;
      for (const std::string& source : reader.sources) from += (from.empty() ? "\"" : ", \"") + source + "\"";
      WriteEventLog(LOG_INFO, "The new inbox folder \"%s\" of autoresponder(s) %s starts with the %i UID(s) that the "
                              "inbox folder(s) %s of the login \"%s\" know: what was downloaded there is not "
                              "downloaded again.\n",
                    reader.Folder().c_str(), reader.Account().ListNames.c_str(), seeded, from.c_str(),
                    reader.Account().LoginName.c_str());
    }
  }

  void NoteArrivals() {
    for (const Reader& reader : m_readers)
      if (reader.noting && !reader.starting) WriteNoted(reader);
  }

  static void WriteNoted(const Reader& reader) {
    if (reader.added == 0) return;
    WriteOwedUids(reader.Folder(), reader.owed);
    LogNoted(reader.Account(), reader.added);
  }

  // Last, each record as it stands (unchanged ones are not written): what the arrivals are
  // owed is noted by then, so a kill between two records costs nobody an answer.
  void WriteRecords() {
    for (const Reader& reader : m_readers) WriteInboxFolderRecord(reader.Account());
    m_away.WriteRecords();
  }

  const std::string m_login;
  std::vector<LoginFolder*> m_folders;
  std::vector<const FolderToKeepAside*> m_aside;
  CAwayDesks m_away;
  std::vector<Reader> m_readers;
};

// The name of the autoresponder with this GUID, for the log; the GUID itself when no
// account names it alone (a desk deleted or off, or names that cannot be told apart).
std::string DeskName(const std::vector<CAccountInfo>& accounts, const std::string& guid) {
  for (const CAccountInfo& account : accounts)
    for (size_t i = 0; i < account.ListGuids.size(); ++i) {
      if (ToLowerAscii(account.ListGuids[i]) != ToLowerAscii(guid)) continue;
      if (account.ListGuids.size() == 1) return account.ListNames;
      // ListNames joins the names in GUID order; a name holding the separator spoils the split.
      std::vector<std::string> names;
      for (size_t from = 0;;) {
        const size_t comma = account.ListNames.find(", ", from);
        names.push_back(account.ListNames.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 2;
      }
      if (names.size() == account.ListGuids.size()) return names[i];
    }
  return guid;
}

}  // namespace

std::set<std::string> DecideEveryLogin(std::vector<CAccountInfo>& accounts, const std::string& root,
                                       const std::vector<FolderToKeepAside>& keepAside, const CReadersNow& readers) {
  std::vector<LoginFolder> folders = ReadLoginFolders(accounts, root);
  // Read before any login's decision writes: a folder that starts again forgets its notes.
  const std::map<std::string, std::int64_t> readingSince = ReadingSince(folders);
  std::set<std::string> held;
  for (auto& [key, members] : FoldersByLogin(folders, accounts)) {
    std::string name = key;
    bool read = false;
    for (const LoginFolder* folder : members) {
      if (folder->account == nullptr) continue;
      read = true;
      name = folder->account->LoginName;
    }
    std::vector<const FolderToKeepAside*> aside;
    for (const FolderToKeepAside& folder : keepAside)
      if (ToLowerAscii(folder.login) == key || ToLowerAscii(MakeFolderName(folder.login)) == key ||
          ToLowerAscii(folder.login) == ToLowerAscii(MakeFolderName(key)))
        aside.push_back(&folder);
    // A login that nobody reads has nothing to decide but its folders kept aside.
    if (!read && aside.empty()) continue;
    try {
      CLoginDecision(root, name, members, aside, readers, readingSince).Make();
    } catch (const CException& error) {
      const std::string waiting = HoldAccountsOfTheLogin(accounts, name);
      // Those who left keep their share in the login's folders: it waits as well.
      std::set<std::string> awayGuids;
      std::string away;
      for (const LoginFolder* folder : members)
        for (const std::string& guid : AwayFrom(NamedBy(folder->record), name, readers))
          if (awayGuids.insert(ToLowerAscii(guid)).second)
            away += (away.empty() ? "" : ", ") + DeskName(accounts, guid);
      for (const LoginFolder* folder : members) held.insert(ComparableFolderPath(folder->path));
      for (const FolderToKeepAside* folder : aside) held.insert(ComparableFolderPath(folder->folder));
      WriteEventLog(LOG_ERROR, "Who owes what in the mailbox of the login \"" + name +
                                   "\" cannot be decided at the start of this pass: " +
                                   AsSentence(error.GetErrorMessage()) +
                                   (waiting.empty()
                                        ? std::string(" Its inbox folders stay as they are until it can be.")
                                        : " Nothing of that login is downloaded, answered or deleted from the server "
                                          "until it can be. The mail of autoresponder(s) " +
                                              waiting + " waits.") +
                                   (away.empty() ? std::string()
                                                 : " What its folders keep for autoresponder(s) " + away +
                                                       ", away from it now, waits too.") +
                                   "\n");
      NotePassStepFailed();
    }
  }
  return held;
}
