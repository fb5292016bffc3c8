// The other readers of a mailbox being cleaned up; see SharedMailboxReaders.h.
#include "Quillora/engine/cleanup/SharedMailboxReaders.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/AbsentReaders.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/engine/receive/ServerReach.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/UidlStore.h"

namespace {

// Logins are compared without regard to ASCII case: readers are found by this key.
std::string LoginKey(const std::string& login) { return Platform::FoldAscii(login); }

// The most subjects one WARNING names; the rest are counted.
constexpr size_t kNamedSubjects = 10;

std::string SubjectOf(const std::string& copyPath) {
  CMimeHeader header;
  const std::string subject = header.LoadFromFile(copyPath) ? header.GetHeader("Subject") : std::string();
  return subject.empty() ? "(no subject)" : subject;
}

// "3 days", or "40 hours" below two days.
std::string HowLong(std::chrono::system_clock::duration away) {
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(away).count();
  return hours < 48 ? std::to_string(hours) + " hours" : std::to_string(hours / 24) + " days";
}

// "\"a\", \"b\" and 3 more".
std::string SubjectList(const std::vector<std::string>& subjects) {
  std::string list;
  const size_t named = std::min(subjects.size(), kNamedSubjects);
  for (size_t i = 0; i < named; ++i) list += (i == 0 ? "\"" : ", \"") + subjects[i] + "\"";
  if (subjects.size() > named) list += " and " + std::to_string(subjects.size() - named) + " more";
  return list;
}

}  // namespace

struct CSharedMailboxReaders::Reader {
  explicit Reader(const CAccountInfo& account)
      : folder(account.AccountFolder),
        server(account.HostAddress),
        login(account.LoginName),
        names(account.ListNames) {}

  // The UIDs the account has downloaded, in their stored form. A store that cannot be read
  // knows none: its own download reports it, and cannot reach the server until it is
  // mended.
  const std::unordered_set<std::string>& Known() {
    if (knownRead) return known;
    knownRead = true;
    const std::string path = JoinPath(folder, "UIDL.DAT");
    try {
      known = ReadKnownUidls(path);
    } catch (const CException& error) {
      known.clear();
      unreadableState = true;
      WriteEventLog(LOG_DEBUG, "The known UIDs in \"" + path + "\" cannot be read: " + error.what() + "\n");
    }
    // A message the folder still owes to some of its autoresponders is not downloaded for
    // them yet (OwedUids.h); a list that cannot be read may name any of them.
    try {
      for (const auto& [uid, guids] : ReadOwedUids(folder)) known.erase(uid);
    } catch (const CException& error) {
      known.clear();
      unreadableState = true;
      WriteEventLog(LOG_DEBUG, "The owed UIDs of \"" + folder + "\" cannot be read: " + error.what() + "\n");
    }
    return known;
  }

  const ServerReach& Reached() {
    if (!reachedRead) reached = LastReached(folder);
    reachedRead = true;
    return reached;
  }

  std::string folder, server, login, names;
  // Of a folder that stands only for what its list owes those away: the messages it holds
  // on the server; every other counts as known.
  std::optional<std::unordered_set<std::string>> holdsOnly;
  bool knownRead = false;
  // Its store, its list or its record cannot be read: it may owe anything, for any time.
  bool unreadableState = false;
  std::unordered_set<std::string> known;
  bool reachedRead = false;
  ServerReach reached;
};

CSharedMailboxReaders::CSharedMailboxReaders(const std::vector<CAccountInfo>& accounts) {
  std::string root;
  for (const CAccountInfo& account : accounts) {
    // An account without a folder downloads nothing, so nothing waits for it. One that is
    // off now (turned off, out of its hours) still reads the mailbox: it is waited for as
    // long as one whose server does not answer.
    if (account.AccountFolder.empty()) continue;
    m_byLogin[LoginKey(account.LoginName)].push_back(m_readers.size());
    m_readers.push_back(std::make_unique<Reader>(account));
    root = GetFolderPath(account.AccountFolder);
  }
  if (!root.empty()) AddFoldersOfAbsentReaders(accounts, root);
}

void CSharedMailboxReaders::AddFoldersOfAbsentReaders(const std::vector<CAccountInfo>& accounts,
                                                      const std::string& root) {
  // The autoresponders that exist, and the logins each reads now; the folders read now.
  const CReadersNow readersNow(accounts);
  std::set<std::string> read;
  for (const CAccountInfo& account : accounts)
    if (!account.AccountFolder.empty()) read.insert(ComparableFolderPath(account.AccountFolder));
  for (const std::string& name : InboxFolderNames(root)) {
    const std::string folder = JoinPath(root, name);
    // Kept aside or not: a folder whose mark could not be written is as away as one marked.
    if (read.count(ComparableFolderPath(folder)) != 0) continue;
    InboxFolderRecord record;
    CAccountInfo absent;
    std::unordered_set<std::string> holdsOnly;
    bool onlyOwed = false;
    bool unreadable = false;
    try {
      if (!ReadInboxFolderRecord(folder, record)) continue;  // it names no mailbox
      std::string names;
      for (const std::string& guid : AwayFrom(record.guids, record.login, readersNow))
        names += (names.empty() ? "" : ", ") + guid;
      if (names.empty()) {
        // Its record names none of them any more: they read another mailbox now. What they
        // missed here before they left, its list of owed messages keeps, and only that
        // waits for them (AbsentReaders.h). A list that cannot be read may owe anything.
        std::set<std::string> guids;
        try {
          for (const auto& [uid, owners] : ReadOwedUids(folder)) {
            for (const std::string& guid : AwayFrom({owners.begin(), owners.end()}, record.login, readersNow)) {
              holdsOnly.insert(uid);
              guids.insert(guid);
            }
          }
        } catch (const CException&) {
          holdsOnly.clear();
          unreadable = true;
          guids = {"(a list of owed messages that cannot be read)"};
        }
        if (guids.empty()) continue;
        for (const std::string& guid : guids) names += (names.empty() ? "" : ", ") + guid;
        if (!holdsOnly.empty()) onlyOwed = true;
      }
      absent.ListNames = names + " (away from this mailbox; their former inbox folder \"" + folder + "\")";
    } catch (const CException&) {
      // Who read it last cannot be told: whoever it was may owe what its store does not
      // know. Its name tells the mailbox it was made for (the start of the pass names the
      // record in an ERROR).
      record = {};
      unreadable = true;
      if (!ParseInboxFolderName(name, record)) continue;
      absent.ListNames = "of the inbox folder \"" + folder + "\" (whose record of autoresponders cannot be read)";
    }
    absent.AccountFolder = folder;
    absent.HostAddress = record.server;
    absent.LoginName = record.login;
    // A login read from the folder's name has the name's form (lower case, the characters
    // a file name cannot hold made hyphens): it belongs to each login of that form.
    std::vector<std::string> keys;
    for (const auto& [key, indexes] : m_byLogin)
      if (key == LoginKey(record.login) ||
          (!record.recorded && LoginKey(MakeFolderName(key)) == LoginKey(record.login)))
        keys.push_back(key);
    if (keys.empty()) continue;  // no account of its login is cleaned up
    for (const std::string& key : keys) m_byLogin[key].push_back(m_readers.size());
    m_readers.push_back(std::make_unique<Reader>(absent));
    if (onlyOwed) m_readers.back()->holdsOnly = std::move(holdsOnly);
    m_readers.back()->unreadableState = unreadable;
  }
}

CSharedMailboxReaders::~CSharedMailboxReaders() = default;

CDeletionGate::CDeletionGate(const CAccountInfo& account, CSharedMailboxReaders& readers)
    : m_account(account), m_all(readers) {
  const auto sameLogin = readers.m_byLogin.find(LoginKey(account.LoginName));
  if (sameLogin == readers.m_byLogin.end()) return;
  // The account itself counts too: a copy in its trash may have come from elsewhere (an
  // adopted folder, a copy sent home to the account of its mailbox) before its own
  // download took the message, and then it is still owed by the account's autoresponders.
  for (size_t index : sameLogin->second) m_sameLogin.push_back(index);
}

CDeletionGate::~CDeletionGate() = default;

bool CDeletionGate::ReadsThisMaildrop(size_t index, const std::map<int, std::string>& listing, int count) {
  const auto found = m_proven.find(index);
  if (found != m_proven.end()) return found->second;
  CSharedMailboxReaders::Reader& reader = *m_all.m_readers[index];
  bool reads = Platform::EqualsNoCase(reader.server, m_account.HostAddress);
  // Under another name only a UID the server lists now shows that the reader downloads
  // from this maildrop: a name that does not resolve, or resolves elsewhere, tells nothing.
  if (!reads && !reader.Known().empty()) {
    if (m_listed.empty())
      for (auto it = listing.lower_bound(1); it != listing.end() && it->first <= count; ++it)
        m_listed.push_back(StoredUidlForm(it->second));
    reads = std::any_of(m_listed.begin(), m_listed.end(),
                        [&](const std::string& uid) { return reader.Known().count(uid) != 0; });
  }
  m_proven[index] = reads;
  return reads;
}

bool CDeletionGate::MayDelete(const std::string& uid, const std::string& copyPath,
                              const std::map<int, std::string>& listing, int count) {
  if (m_sameLogin.empty()) return true;
  const std::string stored = StoredUidlForm(uid);
  const auto now = std::chrono::system_clock::now();
  // When this account had the message answered: the trashed copy's time, as precisely as
  // the reader's (a second's rounding would put one before the other within a pass).
  struct stat copy {};
  const auto answered =
      ::stat(copyPath.c_str(), &copy) == 0
          ? std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(copy.st_mtim.tv_sec) + std::chrono::nanoseconds(copy.st_mtim.tv_nsec)))
          : now;
  std::vector<size_t> waitedFor, leftOut;
  for (size_t index : m_sameLogin) {
    CSharedMailboxReaders::Reader& reader = *m_all.m_readers[index];
    if (reader.holdsOnly && reader.holdsOnly->count(stored) == 0) continue;
    if (reader.Known().count(stored) != 0) continue;
    // A reader that has taken everything its server listed since the message was answered
    // here, and not this one, reads another maildrop unless something proves otherwise;
    // one that has not may read this one: an emptied maildrop proves nothing either way,
    // and neither does a listing narrowed to a part of a large maildrop, or one of whose
    // messages failed.
    const ServerReach& reach = reader.Reached();
    if (reach.noted && reach.since >= answered && !ReadsThisMaildrop(index, listing, count)) continue;
    // A reader that reached its server of late is waited for, however much it took; a time
    // ahead of now (a clock set back) is recent. One whose own files cannot be read is
    // waited for however long it has been: what it has downloaded cannot be told.
    const bool recent = now - reach.reached <= kUnreachedReaderBound;
    (recent || reader.unreadableState ? waitedFor : leftOut).push_back(index);
  }
  if (!waitedFor.empty()) {
    for (size_t index : waitedFor) m_held[index].insert(uid);
    return false;
  }
  if (!leftOut.empty()) {
    const std::string subject = SubjectOf(copyPath);
    for (size_t index : leftOut) m_leftOut[index].emplace_back(uid, subject);
  }
  return true;
}

void CDeletionGate::Report(const std::unordered_set<std::string>& deleted) const {
  for (const auto& [index, waiting] : m_held) {
    const CSharedMailboxReaders::Reader& reader = *m_all.m_readers[index];
    WriteEventLog(LOG_INFO,
                  "%i answered message(s) stay on the POP3 server \"%s\" for autoresponder(s) %s, which read the "
                  "same mailbox through \"%s\" and have not downloaded them yet.\n",
                  static_cast<int>(waiting.size()), m_account.HostAddress.c_str(), reader.names.c_str(),
                  reader.server.c_str());
  }
  const auto now = std::chrono::system_clock::now();
  for (const auto& [index, messages] : m_leftOut) {
    std::vector<std::string> subjects;
    for (const auto& [uid, subject] : messages)
      if (deleted.count(uid) != 0) subjects.push_back(subject);
    if (subjects.empty()) continue;
    CSharedMailboxReaders::Reader& reader = *m_all.m_readers[index];
    WriteEventLog(LOG_WARNING,
                  "Autoresponder(s) %s, which read this mailbox too (server \"%s\", login \"%s\"), have not reached "
                  "their server for %s: the answered message(s) %s no longer wait for them and are deleted from the "
                  "POP3 server \"%s\", so they will not answer them.\n",
                  reader.names.c_str(), reader.server.c_str(), reader.login.c_str(),
                  HowLong(now - reader.Reached().reached).c_str(), SubjectList(subjects).c_str(),
                  m_account.HostAddress.c_str());
  }
}
