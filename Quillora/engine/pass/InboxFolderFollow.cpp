// Inbox folders that follow their autoresponders; see InboxFolderFollow.h.
#include "Quillora/engine/pass/InboxFolderFollow.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "Platform/FileSystem.h"
#include "Platform/NamedMutex.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/HeldDownload.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/engine/rulespass/RulesPass.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/FileMapping.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/TypedTable.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr const char* kUidStoreName = "UIDL.DAT";
constexpr const char* kTrashName = ".Trash";
// Where a download waits until it is complete (HeldDownload.h).
constexpr const char* kHoldName = ".Receiving";
// The hand-on's own folder (InboxFolderFollow.h): the copies it makes, the folder's next
// record, and the plan that decides it.
constexpr const char* kFollowingName = ".Following";
constexpr const char* kPlanName = "plan";
constexpr const char* kCopiesName = "copies";
constexpr const char* kNextRecordName = "record";
// Where a new folder's known UIDs are put together before they arrive (SeedUidStore).
constexpr const char* kSeedingName = ".Seeding";
// Left in a folder without known UIDs that a hand-on brings autoresponders into from a
// folder of another mailbox, until it is given the known UIDs of its own mailbox's other
// folders (SeedNewFolders): a kill, or a pass that cannot compare the names, between the
// hand-on and that seeding does not let the folder start empty. It names the
// autoresponders that arrived, a "guid" line each (a note of an older version names none).
constexpr const char* kArrivalName = ".ArrivedFromAnotherMailbox";
// Beside that note, a store of every UID that any inbox folder knew at the end of the look
// of the last arrival: the seeding gives only those. While a name does not resolve the
// folder waits, but the others download on; what they download meanwhile came after the
// newcomers, who answer it too.
constexpr const char* kArrivalUidsName = ".ArrivalKnownUids";
// Where a marked copy is unmarked before it takes the place of the waiting one.
constexpr const char* kHomecomingName = ".Homecoming";

std::string Comparable(const std::string& path) { return ToLowerAscii(GetFullPath(path)); }

// The real folders (no links, no dot names) directly inside the folder.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (!name.empty() && name[0] != '.' &&
        ::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool UsesGuid(const CAccountInfo& account, const std::string& guid) { return NamesGuid(account.ListGuids, guid); }

// "<login>@<server>" and " - {GUID}" when the inbox is not shared; a login may hold "@".
bool ParseInboxFolderName(std::string name, InboxFolderRecord& record) {
  const size_t dash = name.rfind(" - ");
  if (dash != std::string::npos && IsGuidText(name.substr(dash + 3))) {
    record.guids.push_back(ToLowerAscii(name.substr(dash + 3)));
    name.resize(dash);
  }
  const size_t at = name.rfind('@');
  if (at == std::string::npos) return false;
  record.login = name.substr(0, at);
  record.server = name.substr(at + 1);
  return true;
}

// Whether the account's folder is named with a GUID (its inbox is not shared).
bool ReadsAsUnshared(const CAccountInfo& account) {
  InboxFolderRecord named;
  return ParseInboxFolderName(GetFileName(account.AccountFolder), named) && !named.guids.empty();
}

// The error text of a folder that is there but cannot be listed, or else of the first of
// its batch folders that cannot be; "" when all can be (or the folder is not there). What
// such a folder holds cannot be seen, and must not be taken for nothing.
std::string UnlistedFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return {};
    PlatformErrorFromErrno(errno, true);
    return ReadFileErrorText(folder);
  }
  ::closedir(dir);
  return UnreadableBatchFolder(folder);
}

// Commits finished and undo records taken back, as the rules step does at its start;
// false while they must wait (the window holds the prospects). Failures raise CException.
bool SettleRecords(const std::string& folder) {
  return FinishInterruptedCommits(folder) && !HasProspectUndoRecords(folder);
}

// The records settled, and then the downloads that a killed pass left in the folder's
// ".Receiving" finished with the account, whose outbox takes a too-large reply: such a
// message came before the change and belongs with the others to process, and a folder
// merged into another or removed would lose it. Failures raise CException.
bool Settle(const std::string& folder, const CAccountInfo& account) {
  if (!SettleRecords(folder)) return false;
  // A hold that cannot be listed would pass for an empty one: the downloads in it would be
  // left behind, their UIDs known to nobody.
  const std::string unlisted = UnlistedFolder(JoinPath(folder, kHoldName));
  if (!unlisted.empty()) throw CVekException(unlisted);
  CAccountInfo former = account;
  former.AccountFolder = folder;
  if (!Engine::FinishHeldDownloads(former)) ThrowLastError();
  return true;
}

// Whether the folder's store holds a UID that is not deleted.
bool KnowsAnyUid(const std::string& folder) {
  const std::string store = JoinPath(folder, kUidStoreName);
  if (!PathExists(store)) return false;
  CUidlStore uids(store, true);
  for (int row = 0; row < uids.GetCount(); ++row)
    if (!uids.GetAt(row).IsDeleted()) return true;
  return false;
}

// Whether the folder holds what belongs to its mailbox: trashed messages or known UIDs.
bool HoldsMailboxState(const std::string& folder) {
  return !IsQueueFolderEmpty(JoinPath(folder, kTrashName)) || KnowsAnyUid(folder);
}

// The source's known UIDs added to the target's store; only those that only holds, when
// given.
void MergeUidStore(const std::string& source, const std::string& target, CUidlStore* only = nullptr) {
  const std::string from = JoinPath(source, kUidStoreName);
  if (!PathExists(from)) return;
  CreateFolderTree(target);
  CUidlStore known(from, false);
  CUidlStore into(JoinPath(target, kUidStoreName), false);
  for (int row = 0; row < known.GetCount(); ++row) {
    CUidlRecord record = known.GetAt(row);
    if (record.IsDeleted()) continue;
    const std::string uid = record.GetUidl();
    // Stored forms are at most kUidlStoredLength long, which the target stores unchanged.
    if (!uid.empty() && !into.Contains(uid) && (only == nullptr || only->Contains(uid)))
      into.GetAt(into.AddRecord()).SetUidl(uid);
  }
}

// The queued files of a folder (its batch folders).
std::vector<std::string> QueuedFiles(const std::string& folder) {
  std::vector<std::string> files;
  SendDaemon::CMessageIterator messages;
  std::string path;
  if (messages.Initialize(folder) && messages.MoveFirst()) {
    do {
      if (messages.GetCurrentMessage(path)) files.push_back(path);
    } while (messages.MoveNext());
  }
  return files;
}

// A message to process in a folder.
struct WaitingMessage {
  std::string path;
  // Downloaded (DownloadPrefix.h), else queued by the program itself: a broadcast, a test
  // copy, an opt-in confirmation of an import (PublishedMessages.h).
  bool downloaded = false;
  std::string uid;   // of a downloaded message, as the download wrote it
  std::string guid;  // of the autoresponder a queued message is published to, lower case
  // A downloaded copy that a hand-on gave on: the autoresponders that still owe it their
  // answer (AnswerBy.h), lower case.
  bool handedOn = false;
  std::vector<std::string> answerBy;
  std::string subject;
};

// The folder's messages to process, told apart as the rules step tells them, and the
// first one that cannot be read ("" when all can; a file gone meanwhile is no message).
struct FolderMessages {
  std::vector<WaitingMessage> readable;
  std::string unreadable;
};

FolderMessages ReadWaitingMessages(const std::string& folder) {
  FolderMessages found;
  for (const std::string& path : QueuedFiles(folder)) {
    CMimeHeader header;
    if (header.LoadFromFile(path)) {
      WaitingMessage message;
      message.path = path;
      message.downloaded = IsDownloadedHeader(header);
      if (message.downloaded) {
        message.uid = header.GetHeader(kDownloadUidHeader);
        message.handedOn = ReadAnswerBy(header, message.answerBy);
      } else {
        message.guid = ToLowerAscii(TrimText(header.GetHeader(kListGuidHeader)));
      }
      message.subject = header.GetHeader("Subject");
      found.readable.push_back(std::move(message));
    } else if (found.unreadable.empty() && PathExists(path)) {
      found.unreadable = GetLastErrorText();
    }
  }
  // A batch folder that cannot be listed hides messages of every kind.
  if (found.unreadable.empty()) found.unreadable = UnreadableBatchFolder(folder);
  return found;
}

// The text as a sentence: error texts end with a full stop or without one.
std::string Sentence(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

[[noreturn]] void ThrowErrno(int error, const std::string& path) {
  PlatformErrorFromErrno(error, true);
  ThrowSaveFileError(path);
}

// A file or folder tree left where a new one is to be made gone. Failures raise CException.
void RemoveLeftover(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    if (!DeleteFolderTree(path)) ThrowLastError();
  } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    ThrowErrno(errno, path);
  }
}

// The known UIDs of the sources (those that only holds) given to a folder that has none
// yet. They are put together in the folder's ".Seeding" and moved in, the store's own file
// last: the folder has a store only once it has all of them (one that a kill cut short is
// made anew). Failures raise CException.
void SeedUidStore(const std::vector<std::string>& sources, const std::string& folder, CUidlStore& only) {
  const std::string staging = JoinPath(folder, kSeedingName);
  if (PathExists(staging) && !DeleteFolderTree(staging)) ThrowLastError();
  for (const std::string& source : sources) MergeUidStore(source, staging, &only);
  std::vector<std::string> files;
  DIR* dir = ::opendir(staging.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return;  // the sources' stores went meanwhile: nothing to give
    ThrowErrno(errno, staging);
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") files.push_back(name);
  }
  ::closedir(dir);
  std::stable_partition(files.begin(), files.end(), [](const std::string& name) { return name != kUidStoreName; });
  CFileMapping::ForgetFilesUnder(staging);
  for (const std::string& name : files) {
    const std::string to = JoinPath(folder, name);
    if (::rename(JoinPath(staging, name).c_str(), to.c_str()) != 0) ThrowErrno(errno, to);
  }
  (void)DeleteFolderTree(staging);
}

// The text (CR LF line ends, as the hand-on's files always had) in place of the file, in
// one rename and only once its bytes are on the disk: after a kill or a crash the file is
// the old one or the new one, never an empty one that the rename made current. Failures
// raise CException.
void WriteDurably(const std::string& path, const std::string& text) {
  const std::string bytes = Platform::ToCrLf(text);
  if (!StoreFiles::ReplaceFileContents(path, bytes.data(), bytes.size())) ThrowSaveFileError(path);
}

std::string RecordText(const CAccountInfo& account) {
  std::string text = "server " + account.HostAddress + "\nlogin " + account.LoginName + "\n";
  for (const std::string& guid : account.ListGuids) text += "guid " + guid + "\n";
  return text;
}

// What a decided hand-on does (see InboxFolderFollow.h): known UIDs merged into folders,
// files given to folders, files that leave the folder, and the folder's next record (""
// when it keeps its record).
struct HandOnPlan {
  // A file (or a folder's known UIDs) and the folder it goes to.
  struct Move {
    std::string from;
    std::string to;
  };
  std::vector<Move> merges;
  std::vector<Move> gives;
  std::vector<std::string> leaving;
  std::string record;

  // Four kinds of entry, each a line naming it and a line for each path.
  std::string Text() const {
    std::string text;
    for (const Move& merge : merges) text += "merge\n" + merge.from + "\n" + merge.to + "\n";
    for (const Move& give : gives) text += "give\n" + give.from + "\n" + give.to + "\n";
    for (const std::string& file : leaving) text += "leave\n" + file + "\n";
    if (!record.empty()) text += "record\n" + record + "\n";
    return text;
  }
  static HandOnPlan Read(const std::string& path) {
    std::istringstream lines(ReadTextFile(path));
    HandOnPlan plan;
    std::string first;
    std::string second;
    for (std::string kind; std::getline(lines, kind);) {
      if (kind == "merge" && std::getline(lines, first) && std::getline(lines, second))
        plan.merges.push_back({first, second});
      else if (kind == "give" && std::getline(lines, first) && std::getline(lines, second))
        plan.gives.push_back({first, second});
      else if (kind == "leave" && std::getline(lines, first))
        plan.leaving.push_back(first);
      else if (kind == "record" && std::getline(lines, first))
        plan.record = first;
    }
    return plan;
  }
};

// Carries out a hand-on: the known UIDs merged (a UID known already is not added again),
// each file still there moved to its folder (a second run gives only what the first left),
// the leaving files gone, the next record in place of the folder's, and the plan gone, the
// copies left with it. Failures raise CException.
void ApplyHandOnPlan(const std::string& folder, const HandOnPlan& plan) {
  for (const HandOnPlan::Move& merge : plan.merges) MergeUidStore(merge.from, merge.to);
  struct Intake {
    std::vector<std::string> batches;
    int index = 0;
  };
  std::map<std::string, Intake> intakes;
  for (const HandOnPlan::Move& give : plan.gives) {
    if (!PathExists(give.from)) continue;
    auto [at, added] = intakes.try_emplace(give.to);
    if (added) {
      CreateFolderTree(give.to);
      SendDaemon::ListBatchFolders(give.to, true, at->second.batches);
    }
    if (!SendDaemon::QueueMessageFile(give.from, give.to, true, at->second.index, at->second.batches))
      ThrowLastError();
  }
  for (const std::string& file : plan.leaving)
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, file);
  const std::string record = JoinPath(folder, kInboxFolderRecordName);
  if (!plan.record.empty() && PathExists(plan.record) && ::rename(plan.record.c_str(), record.c_str()) != 0)
    ThrowErrno(errno, record);
  const std::string staging = JoinPath(folder, kFollowingName);
  const std::string planFile = JoinPath(staging, kPlanName);
  if (::unlink(planFile.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, planFile);
  // Without its plan, what is left there is dropped by the next look at the folder.
  (void)DeleteFolderTree(staging);
}

// A hand-on that was decided but not carried out to the end (a kill, a failure) is
// finished; the copies of one that was not decided are dropped. The folders it gave to or
// merged into, other than this one: they have to be looked at again, for what they were
// given may now belong elsewhere. Failures raise CException.
std::vector<std::string> FinishInterruptedHandOn(const std::string& folder) {
  const std::string staging = JoinPath(folder, kFollowingName);
  if (!PathExists(staging)) return {};
  const std::string planFile = JoinPath(staging, kPlanName);
  if (!PathExists(planFile)) {
    if (!DeleteFolderTree(staging)) ThrowLastError();
    return {};
  }
  const HandOnPlan plan = HandOnPlan::Read(planFile);
  ApplyHandOnPlan(folder, plan);
  WriteEventLog(LOG_INFO,
                "Finished the hand-on of the inbox folder \"" + folder + "\" that an earlier pass decided.\n");
  std::vector<std::string> reached;
  for (const HandOnPlan::Move& merge : plan.merges) reached.push_back(merge.to);
  for (const HandOnPlan::Move& give : plan.gives)
    reached.push_back(GetFileName(give.to) == kTrashName ? GetFolderPath(give.to) : give.to);
  std::erase_if(reached, [&](const std::string& to) { return Comparable(to) == Comparable(folder); });
  return reached;
}

// The names of the accounts' autoresponders, once each.
std::string AutoresponderNames(const std::vector<CAccountInfo*>& accounts) {
  std::string names;
  for (const CAccountInfo* account : accounts) names += (names.empty() ? "" : ", ") + account->ListNames;
  return names;
}

// Whether the folder holds anything that its server gave it: known UIDs, trashed messages,
// downloaded messages waiting (or a message that cannot be read, which may be one), or
// downloads held in ".Receiving" (or a hold that cannot be listed). A folder of a server
// name that was never put right, or not given yet, holds none of it: it never downloaded.
// Failures raise CException.
bool HoldsServerState(const std::string& folder, const FolderMessages& messages) {
  if (!messages.unreadable.empty() || HoldsMailboxState(folder)) return true;
  if (std::any_of(messages.readable.begin(), messages.readable.end(),
                  [](const WaitingMessage& message) { return message.downloaded; }))
    return true;
  const std::string hold = JoinPath(folder, kHoldName);
  DIR* dir = ::opendir(hold.c_str());
  if (dir == nullptr) return errno != ENOENT;
  bool held = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") held = true;
  }
  ::closedir(dir);
  return held;
}

// Whether the account reads the mailbox of the folder's record (SameMailbox.h). When that
// cannot be told, a folder that holds something of its server (serverState) must wait,
// and CVekException says which name did not resolve; for one that holds nothing of it the
// answer changes nothing (no UIDs, trash or downloads to take along, and what the program
// published goes by its GUID whichever it is), and it is taken as another mailbox rather
// than hold back the accounts of a name that may never resolve (a typo put right).
bool ReadsSameMailbox(const InboxFolderRecord& record, const CAccountInfo& account, CServerNames& names,
                      bool serverState) {
  std::string why;
  const MailboxMatch match = names.Compare(record.server, record.login, account.HostAddress, account.LoginName, why);
  if (match == MailboxMatch::Unknown && serverState) throw CVekException(why);
  return match == MailboxMatch::Same;
}

// Whether the folder, used by no account, goes whole to its one target, the same mailbox
// under its new name: renamed, whatever it holds. (Not when that cannot be told: the
// hand-on then says why.)
bool RenamesWhole(const std::string& folder, const InboxFolderRecord& record, const CAccountInfo* own,
                  const std::vector<CAccountInfo*>& targets, size_t whole, CServerNames& names) {
  std::string why;
  return own == nullptr && targets.size() == 1 && whole == 1 && !PathExists(targets[0]->AccountFolder) &&
         Comparable(targets[0]->AccountFolder) != Comparable(folder) &&
         names.Compare(record.server, record.login, targets[0]->HostAddress, targets[0]->LoginName, why) ==
             MailboxMatch::Same;
}

// The copy of a downloaded message that a hand-on gives: marked when it goes to another
// mailbox (naming the mailbox of the folder's record, from) unless marked already, unmarked
// when a marked one comes home, and naming the autoresponders that owe it their answer
// there (AnswerBy.h). Failures raise CException.
void MakeHandedCopy(const std::string& path, bool marked, bool home, const std::vector<std::string>& answerBy,
                    const InboxFolderRecord& from) {
  // The mark goes on, or off, the UID line, which must come first for it.
  if ((marked || home) && !WriteAnswerBy(path, {})) ThrowLastError();
  if (marked && !MarkFromAnotherMailbox(path, from.server, from.login)) ThrowLastError();
  if (home && !UnmarkFromAnotherMailbox(path)) ThrowLastError();
  if (!WriteAnswerBy(path, answerBy)) ThrowLastError();
}

// Notes that the autoresponders (GUIDs, lower case) arrive in the folder (kArrivalName).
// When one of them is not named there yet, it arrives now: the UIDs kept for the note's
// earlier arrivals go, to be kept anew at the end of this look, so that none of the
// folder's autoresponders is given a message it has answered already. (One that arrived
// earlier then goes without the mail downloaded elsewhere meanwhile: one store of known
// UIDs serves them all.) Failures raise CException.
void NoteArrival(const std::string& folder, const std::vector<std::string>& guids) {
  CreateFolderTree(folder);
  const std::string note = JoinPath(folder, kArrivalName);
  const bool noted = PathExists(note);
  std::vector<std::string> named;
  if (noted) {
    std::istringstream lines(ReadTextFile(note));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.starts_with("guid ") && IsGuidText(line.substr(5))) named.push_back(ToLowerAscii(line.substr(5)));
    }
  }
  bool arrives = !noted;
  for (const std::string& guid : guids) {
    if (NamesGuid(named, guid)) continue;
    named.push_back(guid);
    arrives = true;
  }
  if (!arrives) return;
  // Kept for an earlier arrival, or left by a kill once the folder had been given its
  // known UIDs: not those of this one.
  RemoveLeftover(JoinPath(folder, kArrivalUidsName));
  std::string text;
  for (const std::string& guid : named) text += "guid " + guid + "\n";
  WriteDurably(note, text);
}

// Who read each folder in the last pass, as its record named them when the look began,
// before a hand-on of the look replaced it; a folder made since, as its record names them
// now. A record that names nobody (an older folder's) tells nothing.
class CFormerReaders {
 public:
  explicit CFormerReaders(const std::vector<CAccountInfo>& accounts) {
    for (const CAccountInfo& account : accounts) {
      if (account.AccountFolder.empty() || !IsDirectory(account.AccountFolder)) continue;
      Former& former = m_records[Comparable(account.AccountFolder)];
      try {
        InboxFolderRecord record;
        (void)ReadInboxFolderRecord(account.AccountFolder, record);
        former.guids = record.guids;
      } catch (const CException& error) {
        former.failure = error.GetErrorMessage();
      }
    }
  }

  // The GUIDs, lower case. Raises CException when the record cannot be read.
  std::vector<std::string> Of(const std::string& folder) const {
    const auto found = m_records.find(Comparable(folder));
    if (found == m_records.end()) {
      InboxFolderRecord record;
      (void)ReadInboxFolderRecord(folder, record);
      return record.guids;
    }
    if (!found->second.failure.empty()) throw CVekException(found->second.failure);
    return found->second.guids;
  }

 private:
  struct Former {
    std::vector<std::string> guids;
    std::string failure;
  };
  std::map<std::string, Former> m_records;
};

// What a folder of the same mailbox did with the messages that its own account downloaded,
// read when first asked: by UID, the autoresponders that answer its own copy. A copy
// waiting there is answered by those its answer-by line names, else by all its account's;
// one processed already was answered by those that read the folder then, as its record
// names them (all its account's, for a record that names nobody).
class CTargetCopies {
 public:
  CTargetCopies(const CAccountInfo& target, const CFormerReaders& readers) : m_target(target), m_readers(readers) {}

  // The GUIDs (any letter case) of those that answer, or answered, the target's own copy
  // of the UID; nullopt when its account never downloaded it. Raises CException when that
  // cannot be told.
  std::optional<std::vector<std::string>> AnsweredBy(const std::string& uid) {
    Read();
    if (uid.empty() || !m_known || !m_known->Contains(uid)) return std::nullopt;
    const auto waiting = m_waiting.find(uid);
    return waiting != m_waiting.end() ? waiting->second : m_processedBy;
  }

 private:
  void Read() {
    if (m_read) return;
    const std::string store = JoinPath(m_target.AccountFolder, kUidStoreName);
    if (PathExists(store)) {
      const FolderMessages messages = ReadWaitingMessages(m_target.AccountFolder);
      if (!messages.unreadable.empty()) throw CVekException(messages.unreadable);
      for (const WaitingMessage& message : messages.readable) {
        if (!message.downloaded) continue;
        std::vector<std::string>& by = m_waiting[message.uid];
        for (const std::string& guid : message.handedOn ? message.answerBy : m_target.ListGuids)
          if (!NamesGuid(by, guid)) by.push_back(guid);
      }
      m_processedBy = m_readers.Of(m_target.AccountFolder);
      if (m_processedBy.empty()) m_processedBy = m_target.ListGuids;
      m_known = std::make_unique<CUidlStore>(store, false);
    }
    m_read = true;
  }

  const CAccountInfo& m_target;
  const CFormerReaders& m_readers;
  bool m_read = false;
  std::unique_ptr<CUidlStore> m_known;
  std::map<std::string, std::vector<std::string>> m_waiting;
  std::vector<std::string> m_processedBy;
};

// Hands a settled folder's content on to the accounts its autoresponders went to, the
// first `whole` of them taking what it holds of its mailbox, the others the messages
// published to them, or handed on for them, alone (see InboxFolderFollow.h). own: the
// folder's own account, or nullptr. A message that cannot be read fails the hand-on when
// it takes the mailbox's messages; otherwise it stays where it is. True when the folder,
// used by no account, must stay for what it holds of its own mailbox. Failures raise
// CException: before the hand-on is decided nothing has been given; after, a later pass
// finishes it.
bool HandOn(const std::string& folder, const InboxFolderRecord& record, const CAccountInfo* own,
            const std::vector<CAccountInfo*>& targets, size_t whole, CServerNames& names,
            const CFormerReaders& readers) {
  const bool used = own != nullptr;
  if (RenamesWhole(folder, record, own, targets, whole, names)) {
    const CAccountInfo& target = *targets.front();
    CFileMapping::ForgetFilesUnder(folder);
    if (::rename(folder.c_str(), target.AccountFolder.c_str()) != 0) ThrowErrno(errno, target.AccountFolder);
    WriteEventLog(LOG_INFO, "The inbox folder \"" + folder + "\" follows autoresponder(s) " + target.ListNames +
                                " to the same mailbox under its new name: \"" + target.AccountFolder + "\".\n");
    return false;
  }
  const FolderMessages messages = ReadWaitingMessages(folder);
  if ((whole > 0 || !used) && !messages.unreadable.empty()) throw CVekException(messages.unreadable);
  const bool serverState = HoldsServerState(folder, messages);
  // Whether a target reads the folder's mailbox, asked only of those that would take its
  // downloaded mail or its state; and what such a target has of them already.
  std::vector<std::optional<bool>> sameAs(targets.size());
  const auto same = [&](size_t t) {
    if (!sameAs[t]) sameAs[t] = ReadsSameMailbox(record, *targets[t], names, serverState);
    return *sameAs[t];
  };
  std::vector<std::unique_ptr<CTargetCopies>> ownCopies(targets.size());

  // Who takes each message. A downloaded one: each account of the autoresponders that owe
  // it their answer, as a copy that names them (AnswerBy.h), marked for another mailbox.
  // Its answer-by line names them; without one, they are the whole targets' autoresponders
  // that the record names as reading the mailbox when it came, and those that came to the
  // target along with them (not named by the target's own record: they read no other
  // folder in the last pass). A published one: the account of its autoresponder,
  // unmarked; marked, it would pass for received mail there and be answered as such. One
  // whose autoresponder none of the targets uses stays with the folder's own account, or,
  // when no account uses the folder, goes to every whole target, whose rules step says
  // why nothing is sent for it.
  struct Taker {
    size_t target;
    bool marked;
    std::vector<std::string> answerBy;  // of a downloaded message
  };
  HandOnPlan plan;
  const std::string staging = JoinPath(folder, kFollowingName);
  const std::string copies = JoinPath(staging, kCopiesName);
  // Dropped when a failure ends the hand-on before it is decided: nothing was given.
  struct DropUndecided {
    const std::string& staging;
    bool decided = false;
    ~DropUndecided() {
      if (!decided) (void)DeleteFolderTree(staging);
    }
  } undecided{staging};
  std::vector<int> given(targets.size(), 0), marked(targets.size(), 0), trashed(targets.size(), 0);
  // A copy of the file in the hand-on's own folder; its path.
  const auto copy = [&](const std::string& file) {
    std::string path;
    CreateFolderTree(copies);
    if (!SendDaemon::CopyMessageToFolder(file, copies, path)) ThrowLastError();
    return path;
  };
  // The file to each taker: a copy for every taker but the last, which takes the file
  // itself when it leaves the folder as it is. A downloaded message goes as a copy made
  // for its taker, and so does a marked one.
  const auto give = [&](const std::string& file, bool downloaded, const std::vector<Taker>& takers, bool leaves,
                        const std::function<std::string(size_t)>& folderOf) {
    bool moves = false;
    for (size_t k = 0; k < takers.size(); ++k) {
      const Taker& taker = takers[k];
      moves = leaves && !downloaded && !taker.marked && k + 1 == takers.size();
      std::string path = file;
      if (!moves) {
        path = copy(file);
        if (downloaded) MakeHandedCopy(path, taker.marked, false, taker.answerBy, record);
      }
      plan.gives.push_back({path, folderOf(taker.target)});
    }
    if (leaves && !moves) plan.leaving.push_back(file);
  };
  const auto inbox = [&](size_t t) { return targets[t]->AccountFolder; };
  const auto trash = [&](size_t t) { return JoinPath(targets[t]->AccountFolder, kTrashName); };

  // The mailbox's own state goes to every whole target of the same mailbox.
  std::vector<Taker> sameMailbox;
  for (size_t t = 0; t < whole; ++t) {
    if (!same(t)) continue;
    plan.merges.push_back({folder, targets[t]->AccountFolder});
    sameMailbox.push_back({t, false, {}});
  }
  // A folder without known UIDs that autoresponders come to from another mailbox is noted
  // before the hand-on is decided: it is given its mailbox's known UIDs after the hand-ons
  // (SeedNewFolders), however this pass ends.
  for (size_t t = 0; t < whole; ++t) {
    if (same(t) || PathExists(JoinPath(targets[t]->AccountFolder, kUidStoreName))) continue;
    std::vector<std::string> arriving;
    for (const std::string& guid : targets[t]->ListGuids)
      if (record.guids.empty() || NamesGuid(record.guids, guid)) arriving.push_back(ToLowerAscii(guid));
    NoteArrival(targets[t]->AccountFolder, arriving);
  }
  if (!sameMailbox.empty()) {
    // A batch of the trash that cannot be listed would stay behind while the known UIDs
    // go: its messages would never be deleted on the server.
    const std::string trashFolder = JoinPath(folder, kTrashName);
    const std::string unlisted = UnlistedFolder(trashFolder);
    if (!unlisted.empty()) throw CVekException(unlisted);
    for (const std::string& file : QueuedFiles(trashFolder)) {
      give(file, false, sameMailbox, !used, trash);
      for (const Taker& taker : sameMailbox) ++trashed[taker.target];
    }
  }
  for (const WaitingMessage& message : messages.readable) {
    std::vector<Taker> takers;
    bool served = false;  // a target's own copy serves those that owe this one there
    bool stays = false;
    std::vector<std::string> ownShare;  // a handed-on copy's answerers that the folder keeps
    if (!message.downloaded) {
      for (size_t t = 0; t < targets.size(); ++t)
        if (UsesGuid(*targets[t], message.guid)) takers.push_back({t, false, {}});
      if (takers.empty() && !used)
        for (size_t t = 0; t < whole; ++t) takers.push_back({t, false, {}});
      // The folder keeps publications of its own autoresponders or of none.
      stays = used && takers.empty();
    } else {
      // An older shared folder names nobody: all the autoresponders of the accounts of its
      // mailbox that it goes to owe its mail.
      const bool anyone = !message.handedOn && record.guids.empty();
      for (size_t t = 0; t < targets.size(); ++t) {
        if (!message.handedOn && t >= whole) continue;
        std::vector<std::string> share;
        const std::vector<std::string> former =
            message.handedOn || anyone ? std::vector<std::string>() : readers.Of(targets[t]->AccountFolder);
        for (const std::string& guid : targets[t]->ListGuids) {
          const bool owes = message.handedOn ? NamesGuid(message.answerBy, guid)
                                             : anyone || NamesGuid(record.guids, guid) || !NamesGuid(former, guid);
          if (owes) share.push_back(guid);
        }
        if (share.empty()) continue;
        // A target of the same mailbox whose own account downloaded the message has its
        // own copy, answered or waiting there: given this one too, its answerers would
        // answer twice. (This folder's known UIDs join the target's only once the hand-on
        // is decided, so what the target knows now, its account downloaded.)
        if (same(t)) {
          if (!ownCopies[t]) ownCopies[t] = std::make_unique<CTargetCopies>(*targets[t], readers);
          if (const auto answering = ownCopies[t]->AnsweredBy(message.uid))
            std::erase_if(share, [&](const std::string& guid) { return NamesGuid(*answering, guid); });
          if (share.empty()) {
            served = true;
            continue;
          }
        }
        // Marked for another mailbox; one that comes home there is unmarked once the look
        // has given every folder its known UIDs (BringMarkedCopiesHome).
        takers.push_back({t, !same(t), std::move(share)});
      }
      // The folder keeps its downloaded mail for its own account's autoresponders; of a
      // handed-on copy, for those of them that owe it, or all of it when nobody can take it.
      if (used) {
        for (const std::string& guid : own->ListGuids)
          if (!message.handedOn || NamesGuid(message.answerBy, guid)) ownShare.push_back(guid);
        stays = !ownShare.empty() || takers.empty();
      }
    }
    // A message that the folder keeps while others take their share elsewhere is kept as a
    // copy that names its own account's autoresponders alone: a departed one that comes
    // back must not answer both its share and this.
    const bool narrowed = stays && !takers.empty() && !ownShare.empty() &&
                          (!message.handedOn || ownShare.size() < message.answerBy.size());
    if (narrowed) {
      const std::string path = copy(message.path);
      MakeHandedCopy(path, false, false, ownShare, record);
      plan.gives.push_back({path, folder});
    }
    // An unused folder's message that every target has already goes.
    if (!used && takers.empty() && served) plan.leaving.push_back(message.path);
    give(message.path, message.downloaded, takers, (!stays || narrowed) && !takers.empty(), inbox);
    for (const Taker& taker : takers) {
      ++given[taker.target];
      if (taker.marked) ++marked[taker.target];
    }
  }
  if (plan.gives.empty() && plan.leaving.empty() && plan.merges.empty())
    return !used && sameMailbox.empty() && HoldsMailboxState(folder);

  // Files that only move, each in one rename, need no plan: a second run moves what the
  // first left (publications, say, which a full disk then does not hold back). Copies do.
  if (PathExists(staging) || !plan.leaving.empty() || !plan.merges.empty() || (used && whole > 0)) {
    CreateFolderTree(staging);
    if (used) {
      // The own account's record, which no longer names the autoresponders given their
      // share: replaced with the hand-on, so that a later pass never gives it again.
      plan.record = JoinPath(staging, kNextRecordName);
      WriteDurably(plan.record, RecordText(*own));
    }
    WriteDurably(JoinPath(staging, kPlanName), plan.Text());
  }
  undecided.decided = true;
  ApplyHandOnPlan(folder, plan);

  for (size_t t = 0; t < targets.size(); ++t) {
    const CAccountInfo& target = *targets[t];
    if (t >= whole) {
      if (given[t] > 0)
        WriteEventLog(LOG_INFO, "The inbox folder \"%s\" gave %i message(s) published to, or handed on for, "
                                "autoresponder(s) %s to its inbox folder \"%s\".\n",
                      folder.c_str(), given[t], target.ListNames.c_str(), target.AccountFolder.c_str());
      continue;
    }
    // A folder kept for its own mailbox meets its departed autoresponders at every pass:
    // only what was handed on is told.
    if (same(t) || given[t] > 0)
      WriteEventLog(LOG_INFO, "The inbox folder \"%s\" gave %i message(s) to process%s to the inbox folder \"%s\" "
                              "of autoresponder(s) %s%s.\n",
                    folder.c_str(), given[t],
                    same(t) ? "" : (" (" + std::to_string(marked[t]) + " marked: from another mailbox)").c_str(),
                    target.AccountFolder.c_str(), target.ListNames.c_str(),
                    same(t) ? (", with " + std::to_string(trashed[t]) +
                               " trashed message(s) and its known UIDs (the same mailbox)")
                                  .c_str()
                            : "");
  }
  return !used && sameMailbox.empty() && HoldsMailboxState(folder);
}

// The accounts, other than own, that use one of the GUIDs, added once each.
void AddAccountsOf(const std::vector<std::string>& guids, std::vector<CAccountInfo>& accounts,
                   const CAccountInfo* own, std::vector<CAccountInfo*>& into) {
  for (const std::string& guid : guids) {
    for (CAccountInfo& account : accounts) {
      if (&account == own || account.AccountFolder.empty() || !UsesGuid(account, guid)) continue;
      if (std::find(into.begin(), into.end(), &account) == into.end()) into.push_back(&account);
    }
  }
}

// The GUIDs that the folder's readable messages are for: those its published messages are
// published to, and those its handed-on copies are owed by.
std::vector<std::string> NamedGuids(const FolderMessages& messages) {
  std::vector<std::string> guids;
  for (const WaitingMessage& message : messages.readable) {
    if (!message.downloaded && !message.guid.empty()) guids.push_back(message.guid);
    guids.insert(guids.end(), message.answerBy.begin(), message.answerBy.end());
  }
  return guids;
}

// The inbox folders of root, other than the account's own, that hold known UIDs and may
// read the account's mailbox: surely or as far as can be told (a name that does not
// resolve, a folder that names no mailbox; uncertain is then set). A folder is compared by its account's server
// and login, or, unused, by its record (its name when the record cannot be read). Of those
// whose mailbox cannot be told, a UID passes for the account's own only when another
// mailbox gives one message the same UID (a missed answer), where leaving them out has a
// kept copy answered a second time.
std::vector<std::string> FoldersOfTheMailbox(const CAccountInfo& account, const std::vector<CAccountInfo>& accounts,
                                             const std::string& root, CServerNames& names, bool* uncertain = nullptr) {
  std::vector<std::string> folders;
  for (const std::string& name : FolderNames(root)) {
    const std::string other = JoinPath(root, name);
    if (Comparable(other) == Comparable(account.AccountFolder) || !KnowsAnyUid(other)) continue;
    const auto reader = std::find_if(accounts.begin(), accounts.end(), [&](const CAccountInfo& candidate) {
      return !candidate.AccountFolder.empty() && Comparable(candidate.AccountFolder) == Comparable(other);
    });
    InboxFolderRecord mailbox;
    bool named = true;
    if (reader != accounts.end()) {
      mailbox.server = reader->HostAddress;
      mailbox.login = reader->LoginName;
    } else {
      try {
        named = ReadInboxFolderRecord(other, mailbox);
      } catch (const CException&) {
        named = ParseInboxFolderName(name, mailbox);
      }
    }
    std::string why;
    const MailboxMatch match = named ? names.Compare(account.HostAddress, account.LoginName, mailbox.server,
                                                    mailbox.login, why)
                                     : MailboxMatch::Unknown;
    if (match == MailboxMatch::Other) continue;
    folders.push_back(other);
    if (match == MailboxMatch::Unknown && uncertain != nullptr) *uncertain = true;
  }
  return folders;
}

// Keeps, beside the folder's note (kArrivalUidsName), every UID that the folders of its
// account's mailbox (FoldersOfTheMailbox) know now: put together aside (its store made
// first, so that a set without one is known to be cut short) and moved in by one rename,
// it is there whole or not at all. Failures raise CException.
void KeepKnownUidsAtArrival(const CAccountInfo& account, const std::vector<std::string>& folders) {
  const std::string kept = JoinPath(account.AccountFolder, kArrivalUidsName);
  const std::string building = kept + ".new";
  RemoveLeftover(building);
  CreateFolderTree(building);
  { CUidlStore made(JoinPath(building, kUidStoreName), false); }
  for (const std::string& other : folders) MergeUidStore(other, building);
  RemoveLeftover(kept);
  CFileMapping::ForgetFilesUnder(building);
  if (::rename(building.c_str(), kept.c_str()) != 0) ThrowErrno(errno, kept);
}

// Gives each account whose folder, without known UIDs, a hand-on brought autoresponders
// into from a folder of another mailbox (noted by kArrivalName: one that came back after a
// mistaken change, or moved here) the UIDs that the other folders of its mailbox know and
// knew already when they came. What was downloaded there was answered there, or waits for
// those who read it when it came: downloaded again into an empty store, every copy kept on
// the server would be answered a second time, also by a desk that answered it before it
// left. As with a desk that joins a shared folder, only mail that comes from then on is the
// newcomer's. A folder no hand-on brought anyone into (a desk made new) starts empty and
// takes what the server holds.
//
// After the hand-ons: until a hand-on is decided, a target's known UIDs must tell what its
// own account downloaded. The UIDs known then by the folders of its mailbox
// (FoldersOfTheMailbox) are kept at the first look that finds the note, before any
// download, whether the account reads mail in this pass or not, and given at once when it
// does (those of them that the folders of its mailbox know at that pass) and its own
// server name resolves, else at its first pass that can. When they cannot be kept, every account that reads or may read the
// mailbox waits with it, named in an ERROR: what they downloaded meanwhile would pass for
// mail that came before; when they cannot be given, the account waits, the note kept.
void SeedNewFolders(std::vector<CAccountInfo>& accounts, const std::string& root, CServerNames& names,
                    std::set<std::string>& waiting) {
  for (CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty()) continue;
    const std::string arrival = JoinPath(account.AccountFolder, kArrivalName);
    if (!PathExists(arrival)) continue;
    const bool held = waiting.count(Comparable(account.AccountFolder)) != 0;
    const auto holdBack = [&](const std::vector<CAccountInfo*>& accountsHeld, const std::string& why) {
      for (CAccountInfo* heldAccount : accountsHeld) {
        heldAccount->IsActive = 0;
        waiting.insert(Comparable(heldAccount->AccountFolder));
      }
      WriteEventLog(LOG_ERROR, "The new inbox folder \"" + account.AccountFolder + "\" " + why +
                                   " The mail of autoresponder(s) " + AutoresponderNames(accountsHeld) + " waits.\n");
      NotePassStepFailed();
    };
    const std::string kept = JoinPath(account.AccountFolder, kArrivalUidsName);
    // A folder given known UIDs meanwhile (those of its own mailbox, merged by a hand-on of
    // this look) needs none.
    const bool seeded = PathExists(JoinPath(account.AccountFolder, kUidStoreName));
    try {
      if (!seeded && !PathExists(JoinPath(kept, kUidStoreName)))
        KeepKnownUidsAtArrival(account, FoldersOfTheMailbox(account, accounts, root, names));
    } catch (const CException& error) {
      std::vector<CAccountInfo*> mailbox{&account};
      for (CAccountInfo& other : accounts) {
        std::string why;
        if (&other != &account && !other.AccountFolder.empty() &&
            names.Compare(account.HostAddress, account.LoginName, other.HostAddress, other.LoginName, why) !=
                MailboxMatch::Other)
          mailbox.push_back(&other);
      }
      holdBack(mailbox, "could not keep the known UIDs of the other inbox folders as they are now, which tell the "
                        "mail that came before its autoresponders: " + Sentence(error.GetErrorMessage()));
      continue;
    }
    if (held) continue;
    bool uncertain = false;
    const std::vector<std::string> sources =
        seeded ? std::vector<std::string>() : FoldersOfTheMailbox(account, accounts, root, names, &uncertain);
    // While its own name does not resolve, folders that know UIDs and may read its mailbox
    // cannot be told from those that do: the account, which downloads nothing then anyway,
    // waits (and another desk that arrives meanwhile takes the kept UIDs anew).
    const std::string unresolved = uncertain ? names.LookupFailure(account.HostAddress) : std::string();
    if (!unresolved.empty()) {
      holdBack({&account}, "cannot be given the known UIDs of the other inbox folders of its mailbox yet, for its "
                           "server name \"" + account.HostAddress + "\" does not resolve now (" + unresolved + ").");
      continue;
    }
    std::string from;
    for (const std::string& source : sources) from += (from.empty() ? "\"" : ", \"") + source + "\"";
    try {
      if (!sources.empty()) {
        CUidlStore knownThen(JoinPath(kept, kUidStoreName), false);
        SeedUidStore(sources, account.AccountFolder, knownThen);
        WriteEventLog(LOG_INFO, "The new inbox folder \"" + account.AccountFolder + "\" of autoresponder(s) " +
                                    account.ListNames + " starts with the known UIDs of the inbox folder(s) " + from +
                                    " of the same mailbox, as far as they were known when its autoresponders came: "
                                    "what was downloaded there before is not downloaded again.\n");
      }
      if (::unlink(arrival.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, arrival);
      // Without the note they are never read again; one left by a kill here is dropped when
      // a note is made next.
      (void)DeleteFolderTree(kept);
    } catch (const CException& error) {
      holdBack({&account}, "could not be given the known UIDs of the inbox folder(s) " + from +
                               " of the same mailbox: " + Sentence(error.GetErrorMessage()));
    }
  }
}

// Unmarks each copy marked as from another mailbox that waits in the folder of an account
// that surely reads the mailbox its mark names and whose known UIDs hold its UID: it has
// come home, and the clean-up there must find it on the server to delete it once it is
// answered, while the known UIDs keep it from being downloaded again meanwhile. After the
// hand-ons and the seeding: a copy given to a folder before the folder its mailbox's known
// UIDs come from was looked at comes home all the same. The UID alone would not do:
// another mailbox may give the same UID to a message of its own, which the clean-up would
// then delete; an older mark, naming no mailbox, never counts as home. Each copy is
// unmarked aside and takes the waiting one's place in one rename: a kill leaves one or the
// other. Where that fails, or a name does not resolve so that whether it came home cannot
// be told, the account waits, with an ERROR: answered still marked, the message would stay
// on the server for good once its UID is known there.
void BringMarkedCopiesHome(std::vector<CAccountInfo>& accounts, CServerNames& names, std::set<std::string>& waiting) {
  for (CAccountInfo& account : accounts) {
    const std::string& folder = account.AccountFolder;
    if (folder.empty() || waiting.count(Comparable(folder)) != 0) continue;
    const std::string store = JoinPath(folder, kUidStoreName);
    const std::string aside = JoinPath(folder, kHomecomingName);
    try {
      if (PathExists(aside) && !DeleteFolderTree(aside)) ThrowLastError();
      if (!PathExists(store)) continue;
      std::unique_ptr<CUidlStore> known;
      for (const WaitingMessage& message : ReadWaitingMessages(folder).readable) {
        const std::optional<OtherMailboxMark> mark = message.downloaded ? ReadOtherMailboxMark(message.uid) : std::nullopt;
        if (!mark || mark->uid.empty() || mark->server.empty()) continue;
        if (!known) known = std::make_unique<CUidlStore>(store, false);
        if (!known->Contains(mark->uid)) continue;
        std::string unknown;
        const MailboxMatch match =
            names.Compare(mark->server, mark->login, account.HostAddress, account.LoginName, unknown);
        if (match == MailboxMatch::Unknown)
          throw CVekException("whether the copy \"" + message.subject + "\" came home cannot be told: " +
                              Sentence(unknown));
        if (match != MailboxMatch::Same) continue;
        CreateFolderTree(aside);
        std::string copy;
        if (!SendDaemon::CopyMessageToFolder(message.path, aside, copy)) ThrowLastError();
        MakeHandedCopy(copy, false, true, message.handedOn ? message.answerBy : std::vector<std::string>(),
                       InboxFolderRecord());
        if (::rename(copy.c_str(), message.path.c_str()) != 0) ThrowErrno(errno, message.path);
        WriteEventLog(LOG_INFO, "The message \"" + message.subject + "\" in the inbox folder \"" + folder +
                                    "\" came home to the mailbox it was downloaded from: no longer marked as from "
                                    "another mailbox, it is deleted on the server once answered.\n");
      }
      (void)DeleteFolderTree(aside);
    } catch (const CException& error) {
      account.IsActive = 0;
      waiting.insert(Comparable(folder));
      WriteEventLog(LOG_ERROR, "The inbox folder \"" + folder +
                                   "\" could not take the mark off the copies that came home to the mailbox they "
                                   "were downloaded from: " + Sentence(error.GetErrorMessage()) +
                                   " The mail of autoresponder(s) " + account.ListNames + " waits.\n");
      NotePassStepFailed();
    }
  }
}

}  // namespace

bool ReadInboxFolderRecord(const std::string& folder, InboxFolderRecord& record) {
  record = {};
  const std::string path = JoinPath(folder, kInboxFolderRecordName);
  // A record that is there but cannot be read says nothing of the folder: its name would
  // tell only what the folder was made for, not whose it is now.
  if (PathExists(path)) {
    std::istringstream lines(ReadTextFile(path));
    bool server = false;
    bool login = false;
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      const std::string key = line.substr(0, space), value = line.substr(space + 1);
      if (key == "server") {
        record.server = value;
        server = true;
      } else if (key == "login") {
        record.login = value;
        login = true;
      } else if (key == "guid" && IsGuidText(value)) {
        record.guids.push_back(ToLowerAscii(value));
      }
    }
    record.recorded = true;
    // Every record the program writes has both lines (an empty value is a server or login
    // not given yet). One without them was cut short, by a crash or by hand: it names no
    // mailbox, and its GUIDs cannot be trusted either. Taken as it is, it would make the
    // folder nobody's, removed with its known UIDs, or one of the server "" that waits
    // for good; the folder's name still tells the mailbox, as for a folder of an older
    // version.
    if (server && login) return true;
    record = {};
  }
  return ParseInboxFolderName(GetFileName(folder), record);
}

void WriteInboxFolderRecord(const CAccountInfo& account) {
  const std::string text = RecordText(account);
  CreateFolderTree(account.AccountFolder);
  const std::string path = JoinPath(account.AccountFolder, kInboxFolderRecordName);
  std::string stored;
  if (TryReadTextFile(path, stored) && stored == text) return;  // most passes change nothing
  WriteDurably(path, text);
}

bool FollowInboxFolders(std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                        std::vector<std::string>& kept, std::vector<std::string>& removable) {
  const std::string root = GetFullPath(mailFolder);
  CServerNames names;
  const CFormerReaders readers(accounts);
  // The folders of the accounts held back with a folder that waits.
  std::set<std::string> waiting;
  // The folders to look at: those there now, and then each that a finished hand-on gave
  // to, which was not there yet (or had been looked at) and may now belong elsewhere.
  std::deque<std::string> pending;
  for (const std::string& name : FolderNames(root)) pending.push_back(JoinPath(root, name));
  const auto forget = [&](const std::string& folder) {
    std::erase_if(removable, [&](const std::string& listed) { return Comparable(listed) == Comparable(folder); });
  };
  while (!pending.empty()) {
    if (IsStopRequested()) return false;
    const std::string folder = pending.front();
    pending.pop_front();
    if (!IsDirectory(folder)) continue;  // renamed into another by this look
    const std::string name = GetFileName(folder);
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const CAccountInfo& account) {
      return !account.AccountFolder.empty() && Comparable(account.AccountFolder) == Comparable(folder);
    });
    CAccountInfo* own = found != accounts.end() ? &*found : nullptr;
    const bool used = own != nullptr;
    // What the name tells, and then the record: until the record is read, the folder's
    // owner is not known.
    InboxFolderRecord named;
    (void)ParseInboxFolderName(name, named);
    InboxFolderRecord record = named;
    bool whoseKnown = false;
    FolderMessages messages;
    // The accounts the folder goes to: the whole targets first, then those of the
    // autoresponders its published messages and handed-on copies name.
    std::vector<CAccountInfo*> targets;
    size_t whole = 0;

    // The folder stays as it is for the pass, record and all, and the accounts that would
    // touch it are held back with it (see InboxFolderFollow.h).
    const auto wait = [&](const std::string& why, bool failed) {
      std::vector<CAccountInfo*> held;
      if (used) held.push_back(own);
      held.insert(held.end(), targets.begin(), targets.end());
      if (!whoseKnown) AddAccountsOf(named.guids, accounts, own, held);
      // A folder of no live autoresponder holds back nobody's mail.
      if (!held.empty() || !whoseKnown) {
        for (CAccountInfo& account : accounts) {
          if (std::find(held.begin(), held.end(), &account) != held.end() || account.AccountFolder.empty()) continue;
          // One that may read the mailbox, as far as can be told, is held back too.
          const auto reads = [&](const InboxFolderRecord& mailbox) {
            std::string unknown;
            return !mailbox.server.empty() && names.Compare(mailbox.server, mailbox.login, account.HostAddress,
                                                            account.LoginName, unknown) != MailboxMatch::Other;
          };
          // So is one that reads the mailbox of a target that would arrive from this
          // folder's (no known UIDs yet): the arrival is given the known UIDs of its
          // mailbox's folders as they are when it comes, and what such an account
          // downloaded meanwhile would pass for mail that came before it.
          const auto arrives = [&](const CAccountInfo* target) {
            InboxFolderRecord mailbox;
            mailbox.server = target->HostAddress;
            mailbox.login = target->LoginName;
            return !PathExists(JoinPath(target->AccountFolder, kUidStoreName)) && reads(mailbox);
          };
          if (reads(record) || reads(named) || std::any_of(targets.begin(), targets.begin() + whole, arrives))
            held.push_back(&account);
        }
      }
      // The records of the folders held back keep naming whom they name: none of them read
      // mail in this pass.
      for (CAccountInfo* account : held) {
        account->IsActive = 0;
        waiting.insert(Comparable(account->AccountFolder));
      }
      if (!used) kept.push_back(folder);
      const std::string heldNames = AutoresponderNames(held);
      const std::string withIt =
          heldNames.empty() ? "." : ", and the mail of autoresponder(s) " + heldNames + " waits with it.";
      WriteEventLog(failed ? LOG_ERROR : LOG_WARNING, "The inbox folder \"" + folder + "\" " + Sentence(why) +
                                                          " It stays as it is for this pass" + withIt + "\n");
      if (failed) NotePassStepFailed();
    };

    // Looked at again below, this folder is no longer known to be free to remove.
    forget(folder);
    try {
      for (const std::string& reached : FinishInterruptedHandOn(folder)) {
        if (Comparable(GetFolderPath(reached)) != Comparable(root)) continue;
        const std::string again = JoinPath(root, GetFileName(reached));
        forget(again);
        const auto queued = [&](const std::string& listed) { return Comparable(listed) == Comparable(again); };
        if (std::none_of(pending.begin(), pending.end(), queued)) pending.push_back(again);
      }
    } catch (const CException& error) {
      wait("could not finish a hand-on that an earlier pass decided: " + error.GetErrorMessage(), true);
      continue;
    }
    try {
      InboxFolderRecord read;
      (void)ReadInboxFolderRecord(folder, read);
      record = read;
      whoseKnown = true;
    } catch (const CException& error) {
      // Those its messages name would take from it too.
      AddAccountsOf(NamedGuids(ReadWaitingMessages(folder)), accounts, own, targets);
      wait("cannot be told whose it is, for its record of autoresponders cannot be read: " + error.GetErrorMessage(),
           true);
      continue;
    }
    messages = ReadWaitingMessages(folder);
    // The accounts that the folder's autoresponders use now, other than its own.
    AddAccountsOf(record.guids, accounts, own, targets);
    try {
      // A shared folder of an older version: the shared accounts of its mailbox.
      if (!used && !record.recorded && record.guids.empty() && !record.server.empty()) {
        const bool serverState = HoldsServerState(folder, messages);
        for (CAccountInfo& account : accounts) {
          if (!account.AccountFolder.empty() && !ReadsAsUnshared(account) &&
              ReadsSameMailbox(record, account, names, serverState))
            targets.push_back(&account);
        }
      }
    } catch (const CException& error) {
      wait("cannot be told whose it is: " + error.GetErrorMessage(), true);
      continue;
    }
    whole = targets.size();
    // Whatever the record says, a published message goes to its autoresponder's account,
    // and a handed-on copy to the accounts of those that owe it their answer.
    AddAccountsOf(NamedGuids(messages), accounts, own, targets);
    // The hand-on takes what belongs to the mailbox (downloaded mail, or a folder that
    // goes away): it is settled first, and every message in it must be read, unless it
    // goes whole.
    const bool takesMailbox = whole > 0 || !used;
    const bool readsAll = takesMailbox && !RenamesWhole(folder, record, own, targets, whole, names);
    const std::string handOn = "could not be handed on to autoresponder(s) " + AutoresponderNames(targets);

    if (targets.empty()) {
      // No live autoresponder's folder: removed once settled, never with records left, nor
      // with a message that cannot be read (it may be a publication of a live one).
      if (used) continue;
      if (!messages.unreadable.empty()) {
        wait("is no longer used, but stays: a message in it cannot be read, and it may be one published to an "
             "autoresponder that still exists: " + messages.unreadable,
             true);
        continue;
      }
      bool settled = false;
      try {
        settled = SettleRecords(folder);
      } catch (const CException& error) {
        wait("is no longer used, but its records of an interrupted pass could not be settled: " +
                 error.GetErrorMessage(),
             true);
        continue;
      }
      if (!settled) {
        WriteEventLog(LOG_WARNING, "The inbox folder \"" + folder +
                                       "\" is no longer used but stays until its interrupted commits are "
                                       "settled.\n");
        kept.push_back(folder);
      } else {
        removable.push_back(folder);
      }
      continue;
    }
    if (readsAll && !messages.unreadable.empty()) {
      wait(handOn + ", for a message in it cannot be read: " + messages.unreadable, true);
      continue;
    }
    try {
      // Publications alone leave a used folder as they are, unsettled records and all:
      // the own account's steps settle those.
      if (takesMailbox && !Settle(folder, used ? *own : *targets.front())) {
        wait(handOn + " yet: the prospect changes of a message that an interrupted pass did not commit cannot be "
                      "taken back while the prospects are open in a window",
             false);
        continue;
      }
      if (HandOn(folder, record, own, targets, whole, names, readers))
        kept.push_back(folder);
      else if (!used && IsDirectory(folder))
        removable.push_back(folder);
    } catch (const CException& error) {
      wait(handOn + ": " + error.GetErrorMessage(), true);
    }
  }
  SeedNewFolders(accounts, root, names, waiting);
  BringMarkedCopiesHome(accounts, names, waiting);
  for (const CAccountInfo& account : accounts) {
    if (account.AccountFolder.empty() || waiting.count(Comparable(account.AccountFolder)) != 0) continue;
    try {
      WriteInboxFolderRecord(account);
    } catch (const CException& error) {
      // Without its record, the folder is known by its name only when it changes next.
      WriteEventLog(LOG_WARNING, error.GetErrorMessage() + "\n");
    }
  }
  return !IsStopRequested();
}

bool RemoveUnusedInboxFolders(const std::vector<CAccountInfo>& accounts, const std::vector<std::string>& removable) {
  if (removable.empty()) return !IsStopRequested();
  // The window changes the autoresponders only under the table mutex, and marks the tables
  // changed when it does. Unchanged since the pass read its accounts, no autoresponder
  // reads a folder that none of them used, and none can publish into one, while the mutex
  // is held; changed, the folders wait for the next pass's look.
  Platform::NamedMutex tableMutex(kTableMutexName);
  Platform::NamedMutexLock tables(tableMutex);
  if (IsDatabaseInvalidated()) {
    WriteEventLog(LOG_DEBUGLVL2, "The autoresponders changed during the preparation: unused inbox folders are "
                                 "removed by the next pass.\n");
    return !IsStopRequested();
  }
  for (const std::string& folder : removable) {
    if (IsStopRequested()) return false;
    const bool used = std::any_of(accounts.begin(), accounts.end(), [&](const CAccountInfo& account) {
      return !account.AccountFolder.empty() && Comparable(account.AccountFolder) == Comparable(folder);
    });
    if (used || !IsDirectory(folder)) continue;
    // What was published to an autoresponder that no longer exists goes with the folder,
    // never without a word.
    for (const WaitingMessage& message : ReadWaitingMessages(folder).readable)
      if (!message.downloaded && !message.guid.empty())
        ReportPublishedToDeletedAutoresponder(message.subject, message.guid);
    (void)DeleteFolderTree(folder);
  }
  return !IsStopRequested();
}
