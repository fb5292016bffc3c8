// Autoresponders away from a login, in its decision; see AwayDesks.h.
#include "Quillora/engine/pass/AwayDesks.h"

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <chrono>
#include <utility>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/pass/UidSeeding.h"
#include "Quillora/engine/receive/KeptAside.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/engine/receive/ServerReach.h"
#include "Quillora/store/AccountInfo.h"

namespace {

// Where a folder made for one who left is put together, beside the inbox folders (a name
// with a dot in front and no "@" is none of them).
constexpr const char* kMakingName = ".Leaving";

std::int64_t NowInNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool Contains(const std::vector<std::string>& guids, const std::string& guid) {
  return std::find(guids.begin(), guids.end(), guid) != guids.end();
}

std::string Joined(const std::vector<std::string>& guids) {
  std::string joined;
  for (const std::string& guid : guids) joined += (joined.empty() ? "" : ", ") + guid;
  return joined;
}

// What the arrival of guid would be owed, had it read nowhere else: what the login's
// folders know and it never took (OwedOnArrival.h), added to owed.
int AddMissed(const std::string& guid, const LoginKnowledge& knowledge, OwedUids& owed) {
  Arrival missed;
  missed.arrivals = {guid};
  missed.here = knowledge.Everything();
  missed.hereIsItsOwn = false;
  std::vector<OtherFolder> all;
  for (const auto& [path, other] : knowledge.others) all.push_back(other);
  return AddOwed(missed, all, owed);
}

}  // namespace

CAwayDesks::CAwayDesks(std::string root, std::string login, const CReadersNow& readers,
                       const std::map<std::string, std::int64_t>& readingSince, std::vector<LoginFolder*> folders)
    : m_root(std::move(root)),
      m_login(std::move(login)),
      m_readers(readers),
      m_readingSince(readingSince),
      m_folders(std::move(folders)),
      m_now(NowInNanoseconds()) {}

bool CAwayDesks::ReachedElsewhere(const std::string& guid, const std::int64_t* since) const {
  const auto reading = m_readingSince.find(guid);
  return reading != m_readingSince.end() && (since == nullptr || reading->second >= *since);
}

bool CAwayDesks::StillCountsForOthers(const LoginFolder& folder, const std::string& guid) const {
  if (folder.account != nullptr) return true;
  if (!folder.record.recorded) return false;
  const auto left = m_leftTimes.find(folder.path);
  for (const std::string& other : AwayFrom(NamedBy(folder.record), m_login, m_readers)) {
    if (ToLowerAscii(other) == ToLowerAscii(guid)) continue;
    const std::int64_t* since = nullptr;
    if (left != m_leftTimes.end()) {
      const auto note = left->second.find(ToLowerAscii(other));
      if (note != left->second.end()) since = &note->second.left;
    }
    if (!ReachedElsewhere(other, since)) return true;
  }
  return false;
}

bool CAwayDesks::ReadsElsewhere(const std::string& guid, const LeftNote* note, std::int64_t& readingFrom) const {
  readingFrom = 0;
  if (!ReachedElsewhere(guid, note != nullptr ? &note->left : nullptr)) return false;
  // Until its new folder reached its server it read nowhere else: what came to this
  // mailbox up to then is its own (a login refused meanwhile). So the reach by which a look
  // first found it reading elsewhere is kept, and counted from; a later reach would do no
  // harm, an earlier one would give away what came between. One that stopped reading
  // elsewhere meanwhile starts again (the note is cleared when it is not reaching).
  readingFrom = note != nullptr && note->reading != 0 ? note->reading : m_readingSince.at(guid);
  // What it missed is what this login's folders know. What came before it read elsewhere
  // counts only once every folder that takes, or will take, this mailbox's mail for others
  // has taken everything its server listed after that reach: the pass of its move may have
  // taken nothing (a file failed, the login waited, a kill), another provider may give the
  // same login, autoresponders that are off take nothing until they are on again, and one
  // away that has not read another mailbox yet (a mistyped login) takes its former mail
  // when it comes back. Only a folder in use and on under the same server name reads the
  // very same mailbox for sure, so it alone stands in for the others of that name. Both
  // notes carry the start of their pass's download step (ServerReach.h): a take of the
  // pass of that reach counts, whichever account the pass took first.
  auto sameServerTakes = [this](const LoginFolder& folder) {
    const std::string& server = folder.account != nullptr ? folder.account->HostAddress : folder.record.server;
    return std::any_of(m_folders.begin(), m_folders.end(), [&server](const LoginFolder* other) {
      return other->account != nullptr && other->account->IsActive != 0 &&
             ToLowerAscii(other->account->HostAddress) == ToLowerAscii(server);
    });
  };
  for (const LoginFolder* folder : m_folders) {
    if (!StillCountsForOthers(*folder, guid)) continue;
    const bool takesNow = folder->account != nullptr && folder->account->IsActive != 0;
    if (!takesNow && sameServerTakes(*folder)) continue;
    // At the first look that finds it away, its reach cannot be told from an earlier stint's.
    if (note == nullptr || folder->taken < readingFrom) return false;
  }
  // With nobody left to take this login's mail, nothing more will be taken here for it to
  // have missed: its reach is enough.
  return true;
}

bool CAwayDesks::Find() {
  // Every note of departure first: whether one away still counts here decides for others.
  for (const LoginFolder* folder : m_folders)
    if (folder->account == nullptr && folder->record.recorded)
      m_leftTimes[folder->path] = ReadLeftTimes(folder->path);
  for (LoginFolder* folder : m_folders) {
    const std::vector<std::string> away = AwayFrom(NamedBy(folder->record), m_login, m_readers);
    if (folder->account != nullptr) {
      // A folder in use keeps nothing for one away: those its record named until now, and
      // those its list still owes something, get a folder of their own.
      std::vector<std::string> owedAway;
      for (const std::string& guid : OwedAwayFrom(ReadOwedUids(folder->path), m_login, m_readers))
        owedAway.push_back(guid);
      for (const std::string& guid : away) m_shares.push_back({folder, guid, true, KeeperPath(*folder, guid), {}});
      for (const std::string& guid : owedAway)
        if (!Contains(away, guid)) m_shares.push_back({folder, guid, false, KeeperPath(*folder, guid), {}});
      // Notes of departure of a reading that stopped: the folder counts anew.
      if (IsPathThere(JoinPath(folder->path, kLeftTimesName))) m_clearLeft.push_back(folder->path);
      continue;
    }
    if (!folder->record.recorded) continue;
    Unused unused;
    unused.folder = folder;
    unused.left = m_leftTimes.at(folder->path);
    unused.away = away;
    // The notes of those away only: one that is back, or no longer exists, counts anew.
    for (const std::string& guid : away) {
      const auto left = unused.left.find(guid);
      const bool first = left == unused.left.end();
      if (first) unused.seen.push_back(guid);
      // Reading another mailbox since it left, with this login's mail up to then known.
      std::int64_t readingFrom = 0;
      if (ReadsElsewhere(guid, first ? nullptr : &left->second, readingFrom)) unused.gone.push_back(guid);
      // One that goes keeps its note until the record stops naming it (a later look drops
      // it then): a stop in between must not find it away for the first time again.
      unused.notes[guid] = first ? LeftNote{m_now, 0} : LeftNote{left->second.left, readingFrom};
    }
    if (!unused.seen.empty() || !unused.gone.empty() || unused.notes != unused.left)
      m_unused.push_back(std::move(unused));
  }
  return !m_shares.empty() || std::any_of(m_unused.begin(), m_unused.end(), [](const Unused& unused) {
           return !unused.seen.empty() || !unused.gone.empty();
         });
}

void CAwayDesks::Reckon(const LoginKnowledge& knowledge) {
  // What each missed: what the login knows and it never took. Reckoned again when it goes,
  // for what came while it did not read another mailbox yet (a login refused) is its own.
  for (Unused& unused : m_unused) {
    if (unused.seen.empty() && unused.gone.empty()) continue;
    unused.owed = knowledge.known.at(unused.folder->path).owed;
    for (const std::string& guid : unused.away)
      if (Contains(unused.seen, guid) || Contains(unused.gone, guid))
        unused.added += AddMissed(guid, knowledge, unused.owed);
  }
  for (Share& share : m_shares) {
    for (const auto& [uid, owners] : knowledge.known.at(share.folder->path).owed)
      if (owners.count(share.guid) != 0) share.owed[uid].insert(share.guid);
    if (share.named) (void)AddMissed(share.guid, knowledge, share.owed);
  }
}

void CAwayDesks::WriteLists() {
  for (Unused& unused : m_unused) {
    // The list first: a stop before the note finds it away for the first time again.
    if (unused.added > 0) WriteOwedUids(unused.folder->path, unused.owed);
    if (unused.notes != unused.left) WriteLeftTimes(unused.folder->path, unused.notes);
    if (unused.seen.empty()) continue;
    WriteEventLog(LOG_INFO,
                  "Autoresponder(s) %s read no mailbox of the login \"%s\" now: the inbox folder \"%s\" keeps for "
                  "them %i message(s) they missed there before, and the mail that comes from now on waits for them "
                  "until they read another mailbox.\n",
                  Joined(unused.seen).c_str(), m_login.c_str(), unused.folder->path.c_str(), unused.added);
  }
  for (const Share& share : m_shares) MakeKeeper(share);
  for (const std::string& folder : m_clearLeft) WriteLeftTimes(folder, {});
}

void CAwayDesks::WriteRecords() {
  for (Unused& unused : m_unused) {
    if (unused.gone.empty()) continue;
    InboxFolderRecord record = unused.folder->record;
    std::erase_if(record.guids, [&unused](const std::string& guid) { return Contains(unused.gone, guid); });
    WriteInboxFolderRecord(unused.folder->path, record);
    WriteEventLog(LOG_INFO,
                  "Autoresponder(s) %s read another mailbox now: the inbox folder \"%s\" of the login \"%s\" no "
                  "longer stands for them, and keeps for them only what they missed there before they left.\n",
                  Joined(unused.gone).c_str(), unused.folder->path.c_str(), m_login.c_str());
  }
}

std::string CAwayDesks::KeeperPath(const LoginFolder& folder, const std::string& guid) const {
  // Named by the login, the autoresponder and a digest of the folder it left, short enough
  // for any server name.
  std::uint64_t digest = 1469598103934665603ull;  // FNV-1a
  for (const unsigned char c : GetFileName(folder.path)) digest = (digest ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  return JoinPath(m_root, MakeFolderName(m_login) + "@" + guid + " away " + hex);
}

void CAwayDesks::MakeKeeper(const Share& share) const {
  // Only owed something by a folder in use, by one whose folder of its own is made: the
  // list joins that folder's.
  if (!share.named && IsPathThere(share.keeper)) {
    OwedUids owed = ReadOwedUids(share.keeper);
    for (const auto& [uid, owners] : share.owed) owed[uid].insert(owners.begin(), owners.end());
    WriteOwedUids(share.keeper, owed);
    return;
  }
  const std::string making = JoinPath(m_root, kMakingName);
  if (PathExists(making) && !DeleteFolderTree(making)) ThrowRemoveFolderError(making);
  CreateFolderTree(making);
  (void)SeedUidStore(making, {share.folder->path});
  WriteOwedUids(making, share.owed);
  // It stands for the autoresponder until it reads another mailbox (which its own look
  // tells, as for any folder nobody reads); one only owed something is owed what it lists.
  InboxFolderRecord record;
  record.server = share.folder->account != nullptr ? share.folder->account->HostAddress : share.folder->record.server;
  record.login = m_login;
  if (share.named) record.guids = {share.guid};
  WriteInboxFolderRecord(making, record);
  if (share.named) WriteLeftTimes(making, {{share.guid, LeftNote{m_now, 0}}});
  CopyServerReach(share.folder->path, making);
  (void)MarkKeptAside(making);
  WriteTextFile("", JoinPath(making, kAwayShareName));
  // One made for an earlier absence (or by a pass stopped before the record that dropped
  // the autoresponder) gives way: what it kept went back when the autoresponder came
  // back, and this one is made from the same folder now.
  if (PathExists(share.keeper) && !DeleteFolderTree(share.keeper)) ThrowRemoveFolderError(share.keeper);
  if (std::rename(making.c_str(), share.keeper.c_str()) != 0) {
    const int failure = errno;
    PlatformErrorFromErrno(failure, true);
    ThrowSaveFileError(share.keeper);
  }
  WriteEventLog(LOG_INFO,
                "Autoresponder %s reads no mailbox of the login \"%s\" now, and the inbox folder \"%s\" is read by "
                "others: what it saw and is owed there is kept for it in the inbox folder \"%s\", aside.\n",
                share.guid.c_str(), m_login.c_str(), share.folder->path.c_str(), share.keeper.c_str());
}
