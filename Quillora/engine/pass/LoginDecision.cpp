// The decision of who owes what, login by login; see LoginDecision.h.
#include "Quillora/engine/pass/LoginDecision.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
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

constexpr const char* kUidStoreName = "UIDL.DAT";

// The text as a sentence: error texts end with a full stop or without one.
std::string Sentence(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

// A folder of the root as the decision sees it: its record is read once, for every login.
struct FolderFacts {
  std::string path;
  CAccountInfo* account = nullptr;  // the account that reads it now
  std::string login;                // the account's, else its record's (or name's)
  InboxFolderRecord record;
  std::string unreadable;  // why its record cannot be read; empty when it could be
};

void ReadRecord(FolderFacts& facts) {
  try {
    (void)ReadInboxFolderRecord(facts.path, facts.record);
  } catch (const CException& error) {
    // Its name still tells which login it belongs to, and so whose decision waits for it.
    facts.unreadable = error.GetErrorMessage();
    facts.record = {};
    (void)ParseInboxFolderName(GetFileName(facts.path), facts.record);
  }
  facts.login = facts.account != nullptr ? facts.account->LoginName : facts.record.login;
}

// Every inbox folder of the root, and the folder of each account that has none yet.
std::vector<FolderFacts> ReadFolders(std::vector<CAccountInfo>& accounts, const std::string& root) {
  std::vector<FolderFacts> folders;
  for (const std::string& name : InboxFolderNames(root)) {
    FolderFacts facts;
    facts.path = JoinPath(root, name);
    facts.account = AccountOfFolder(accounts, facts.path);
    ReadRecord(facts);
    folders.push_back(std::move(facts));
  }
  for (CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty()) continue;
    const std::string wanted = ComparableFolderPath(account.AccountFolder);
    if (std::any_of(folders.begin(), folders.end(),
                    [&wanted](const FolderFacts& facts) { return ComparableFolderPath(facts.path) == wanted; }))
      continue;
    FolderFacts facts;
    facts.path = account.AccountFolder;
    facts.account = &account;
    ReadRecord(facts);
    folders.push_back(std::move(facts));
  }
  return folders;
}

// The record's GUIDs when there is a record: a folder without one names nobody for sure.
const std::vector<std::string>& NamedBy(const InboxFolderRecord& record) {
  static const std::vector<std::string> nobody;
  return record.recorded ? record.guids : nobody;
}

// The decision of one login: read, then written (see LoginDecision.h). Failures raise
// CException, and what was written by then is written again by the next look.
class CLoginDecision {
 public:
  CLoginDecision(std::string login, std::vector<FolderFacts*> folders,
                 std::vector<const FolderToKeepAside*> aside, const CReadersNow& readersNow)
      : m_login(std::move(login)),
        m_folders(std::move(folders)),
        m_aside(std::move(aside)),
        m_readersNow(readersNow) {}

  void Make() {
    Read();
    MarkFoldersAside();
    StartFolders();
    NoteArrivals();
    NoteLeavers();
    WriteRecords();
  }

 private:
  // An account's folder, and what the decision does there.
  struct Reader {
    FolderFacts* facts = nullptr;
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

  // An autoresponder that read the login's mailbox and reads another one now: its former
  // folders name it no more, and the one it left last lists what it missed here before.
  struct Leaver {
    std::string guid;  // lower case
    std::vector<FolderFacts*> naming;
    FolderFacts* keeper = nullptr;  // the folder it left last
  };

  // What the noting needs of a folder of the login.
  struct Known {
    bool hasStore = false;
    UidSet uids;
  };

  static void ThrowIfUnreadable(const FolderFacts& facts) {
    if (!facts.unreadable.empty()) throw CVekException(facts.unreadable);
  }

  void Read() {
    for (FolderFacts* facts : m_folders) {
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
    FindLeavers();
    if (m_leavers.empty() &&
        std::none_of(m_readers.begin(), m_readers.end(), [](const Reader& reader) { return reader.noting; }))
      return;

    // Someone arrives: every folder of the login is asked what it knows and who read it.
    std::map<std::string, Known> known;
    std::map<std::string, OtherFolder> others;
    for (FolderFacts* facts : m_folders) {
      ThrowIfUnreadable(*facts);
      Known& folder = known[facts->path];
      const std::string store = JoinPath(facts->path, kUidStoreName);
      folder.hasStore = IsPathThere(store);
      folder.uids = ReadKnownUidls(store);
      if (facts->record.recorded)
        others[facts->path] = {facts->record.guids, folder.uids, ReadOwedUids(facts->path)};
    }
    for (Reader& reader : m_readers) {
      if (!reader.noting) continue;
      reader.owed = ReadOwedUids(reader.Folder());
      std::vector<OtherFolder> theirs;
      for (const auto& [path, other] : others)
        if (path != reader.Folder()) theirs.push_back(other);
      if (!reader.starting) {
        reader.arrival.here = known[reader.Folder()].uids;
      } else {
        // A new folder is given what the login's other folders know (UidSeeding.h); one
        // back from aside keeps its own beside it, seen by those its record names.
        std::vector<std::string> given;
        for (const auto& [path, folder] : known) {
          if (path == reader.Folder() || !folder.hasStore) continue;
          given.push_back(path);
          reader.arrival.here.insert(folder.uids.begin(), folder.uids.end());
        }
        if (!reader.sources.empty()) {
          reader.arrival.ownBefore = known[reader.Folder()].uids;
          reader.arrival.here.insert(reader.arrival.ownBefore.begin(), reader.arrival.ownBefore.end());
        }
        // Its own store last: the others' UIDs come first in the one it starts with.
        given.insert(given.end(), reader.sources.begin(), reader.sources.end());
        reader.sources = std::move(given);
      }
      reader.added = AddOwed(reader.arrival, theirs, reader.owed);
    }
    // What each leaver missed here: what the login knows and it never took.
    std::vector<OtherFolder> all;
    UidSet everything;
    for (const auto& [path, other] : others) all.push_back(other);
    for (const auto& [path, folder] : known) everything.insert(folder.uids.begin(), folder.uids.end());
    for (const Leaver& leaver : m_leavers) {
      auto [kept, first] = m_keptOwed.try_emplace(leaver.keeper->path);
      if (first) kept->second.owed = ReadOwedUids(leaver.keeper->path);
      Arrival missed;
      missed.arrivals = {leaver.guid};
      missed.here = everything;
      missed.hereIsItsOwn = false;
      kept->second.added += AddOwed(missed, all, kept->second.owed);
    }
  }

  // The autoresponders that the login's unused folders name and that read another mailbox
  // now: their folder there reached its server after the last of those folders was kept
  // aside. (One whose other login never answers, a mistyped one, has not left: what comes
  // here is still its own.)
  void FindLeavers() {
    std::map<std::string, Leaver> leavers;
    for (FolderFacts* facts : m_folders) {
      if (facts->account != nullptr || !facts->record.recorded) continue;
      for (const std::string& guid : AwayFrom(facts->record.guids, m_login, m_readersNow)) {
        Leaver& leaver = leavers[guid];
        leaver.guid = guid;
        leaver.naming.push_back(facts);
      }
    }
    for (auto& [guid, leaver] : leavers) {
      const std::string now = m_readersNow.FolderOf(guid);
      if (now.empty()) continue;
      std::chrono::system_clock::time_point left{}, since;
      for (FolderFacts* facts : leaver.naming) {
        if (!KeptAsideSince(facts->path, since)) continue;
        if (leaver.keeper == nullptr || since > left) {
          left = since;
          leaver.keeper = facts;
        }
      }
      const ServerReach reach = LastReached(now);
      if (leaver.keeper != nullptr && reach.reachedNoted && reach.reached > left) m_leavers.push_back(std::move(leaver));
    }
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

  void NoteLeavers() {
    for (const auto& [folder, kept] : m_keptOwed) {
      if (kept.added == 0) continue;
      WriteOwedUids(folder, kept.owed);
      WriteEventLog(LOG_INFO,
                    "The inbox folder \"%s\" keeps %i message(s) of the mailbox of the login \"%s\" for "
                    "autoresponder(s) that read another mailbox now and missed them here before they left; what "
                    "comes to this mailbox from now on is not theirs.\n",
                    folder.c_str(), kept.added, m_login.c_str());
    }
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
    // The leavers' former folders name them no more, once what they missed is listed.
    std::map<FolderFacts*, std::vector<std::string>> gone;
    for (const Leaver& leaver : m_leavers)
      for (FolderFacts* facts : leaver.naming) gone[facts].push_back(leaver.guid);
    for (const auto& entry : gone) {
      const std::vector<std::string>& leaving = entry.second;
      InboxFolderRecord record = entry.first->record;
      std::erase_if(record.guids, [&leaving](const std::string& guid) {
        return std::find(leaving.begin(), leaving.end(), guid) != leaving.end();
      });
      WriteInboxFolderRecord(entry.first->path, record);
    }
  }

  struct KeptOwed {
    OwedUids owed;
    int added = 0;
  };

  const std::string m_login;
  std::vector<FolderFacts*> m_folders;
  std::vector<const FolderToKeepAside*> m_aside;
  const CReadersNow& m_readersNow;
  std::vector<Reader> m_readers;
  std::vector<Leaver> m_leavers;
  std::map<std::string, KeptOwed> m_keptOwed;  // by the keeper's path
};

}  // namespace

std::vector<std::string> DecideEveryLogin(std::vector<CAccountInfo>& accounts, const std::string& root,
                                          const std::vector<FolderToKeepAside>& keepAside) {
  std::vector<FolderFacts> folders = ReadFolders(accounts, root);
  const CReadersNow readersNow(accounts);
  struct Login {
    std::string name;
    std::vector<FolderFacts*> folders;
    std::vector<const FolderToKeepAside*> aside;
    bool read = false;  // some account reads it
  };
  std::map<std::string, Login> logins;  // by login in lower case
  for (FolderFacts& facts : folders) {
    Login& login = logins[ToLowerAscii(facts.login)];
    login.name = facts.login;
    login.folders.push_back(&facts);
    login.read = login.read || facts.account != nullptr;
  }
  for (const FolderToKeepAside& aside : keepAside) {
    Login& login = logins[ToLowerAscii(aside.login)];
    if (login.name.empty()) login.name = aside.login;
    login.aside.push_back(&aside);
  }
  std::vector<std::string> held;
  for (auto& [key, login] : logins) {
    // A login that nobody reads has nothing to decide but its folders kept aside.
    if (!login.read && login.aside.empty()) continue;
    try {
      CLoginDecision(login.name, login.folders, login.aside, readersNow).Make();
    } catch (const CException& error) {
      const std::string waiting = HoldAccountsOfTheLogin(accounts, login.name);
      held.push_back(login.name);
      WriteEventLog(LOG_ERROR, "Who owes what in the mailbox of the login \"" + login.name +
                                   "\" cannot be decided at the start of this pass: " +
                                   Sentence(error.GetErrorMessage()) +
                                   (waiting.empty()
                                        ? std::string(" Its inbox folders stay as they are until it can be.")
                                        : " Nothing of that login is downloaded, answered or deleted from the server "
                                          "until it can be. The mail of autoresponder(s) " +
                                              waiting + " waits.") +
                                   "\n");
      NotePassStepFailed();
    }
  }
  return held;
}
