// The commit of a processed message; see RulesCommit.h.
#include "Quillora/engine/rulespass/RulesCommit.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/actions/ProspectUndo.h"
#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/engine/answering/PendingAnswers.h"
#include "Quillora/engine/outgoing/QueueFolders.h"

namespace {

constexpr const char* kRecordsFolderName = ".Committing";
constexpr const char* kPlanSuffix = ".plan";
constexpr const char* kMessageSuffix = ".message";
constexpr const char* kUndoSuffix = ".undo";
constexpr const char* kAnsweredSuffix = ".answered";
// The parts of a record folder (see RulesCommit.h).
constexpr const char* kTargetsFileName = "targets";
constexpr const char* kMessageFileName = "message";

std::string RecordsFolder(const std::string& inboxFolder) { return JoinPath(inboxFolder, kRecordsFolderName); }

// "<batch>-<file name without .eml>": one plan per inbox file.
std::string RecordName(const std::string& messagePath) {
  std::string file = GetFileName(messagePath);
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".eml") == 0) file.resize(file.size() - 4);
  return GetFileName(GetFolderPath(messagePath)) + "-" + file;
}

[[noreturn]] void ThrowErrno(int err, const std::string& path) {
  PlatformErrorFromErrno(err, true);
  ThrowSaveFileError(path);
}

void RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, path);
}

// The queued files of a staging folder. (Initialize finds the first one already.)
std::vector<std::string> StagedFiles(const std::string& folder) {
  std::vector<std::string> files;
  SendDaemon::CMessageIterator messages;
  messages.Initialize(folder);
  std::string path;
  if (messages.GetCurrentMessage(path)) {
    do {
      if (messages.GetCurrentMessage(path)) files.push_back(path);
    } while (messages.MoveNext());
  }
  return files;
}

// A plan's entries: each staged file with the folder it goes to.
using PlanEntries = std::vector<std::pair<std::string, std::string>>;

// The plan holds a staged file's path and its target on two lines each.
std::string PlanText(const PlanEntries& entries) {
  std::string text;
  for (const auto& [file, target] : entries) text += file + "\n" + target + "\n";
  return text;
}

PlanEntries ReadPlan(const std::string& path) {
  std::istringstream plan(ReadTextFile(path));
  PlanEntries entries;
  for (std::string file, target; std::getline(plan, file) && std::getline(plan, target);)
    entries.emplace_back(std::move(file), std::move(target));
  return entries;
}

// The answers of a decided commit added to the records. A list that cannot be read raises
// CException: the commit waits for the next step, and the step holds back those who may
// have answered (CollectUnfinishedAnswers).
void RecordAnswers(const std::string& base, const RecordAnswer& record) {
  RecordPendingAnswers(base + kAnsweredSuffix, record);
}

// The files of a plan that are still staged go to their folders, then the message file
// and the plan go. allStaged: the plan was made just now from the staged files, so none
// of them has moved yet.
void ApplyPlan(const std::string& base, const PlanEntries& entries, bool allStaged, const RecordAnswer& record = {}) {
  // First the answers: from here on no copy of the message is answered by them again.
  RecordAnswers(base, record);
  struct Target {
    std::vector<std::string> batches;
    int index = 0;
  };
  std::map<std::string, Target> targets;
  for (const auto& [file, target] : entries) {
    if (!allStaged && !PathExists(file)) continue;  // moved by a run that a kill cut short
    auto [at, added] = targets.try_emplace(target);
    if (added) {
      CreateFolderTree(target);
      SendDaemon::ListBatchFolders(target, true, at->second.batches);
    }
    if (!SendDaemon::QueueMessageFile(file, target, true, at->second.index, at->second.batches))
      ThrowLastError();
  }
  // The commit stands: the message's prospect changes with it.
  RemoveFile(base + kUndoSuffix);
  RemoveFile(base + kMessageSuffix);
  RemoveFile(base + kAnsweredSuffix);
  RemoveFile(base + kPlanSuffix);
}

// A record folder: its staged folders go to their folders, then the record goes, its
// message first.
void ApplyRecord(const std::string& record) {
  std::istringstream targets(ReadTextFile(JoinPath(record, kTargetsFileName)));
  int index = 0;
  for (std::string target; std::getline(targets, target); ++index) {
    const std::string staged = JoinPath(record, std::to_string(index));
    if (!IsDirectory(staged)) continue;
    CreateFolderTree(target);
    MoveQueuedMessages(staged, target);
  }
  RemoveFile(JoinPath(record, kMessageFileName));
  DeleteFolderTree(record);
}

// The names of the files in the records folder that end in suffix, without it.
std::vector<std::string> RecordNames(const std::string& records, const std::string& suffix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(ToSystemPath(records).c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(name.substr(0, name.size() - suffix.size()));
  }
  ::closedir(dir);
  return names;
}

}  // namespace

CRulesStaging::~CRulesStaging() {
  if (m_root.empty()) return;
  try {
    if (RecordNames(RecordsFolder(m_inbox), kPlanSuffix).empty()) DeleteFolderTree(m_root);
  } catch (...) {
    // Left for the next step, which empties the staging folders' parent first.
  }
}

std::string CRulesStaging::Folder(size_t index) const {
  return JoinPath(m_root, std::to_string(m_generation) + "-" + std::to_string(index));
}

std::string CRulesStaging::FolderFor(const std::string& target) {
  if (m_root.empty()) m_root = CreateUniqueFolder(m_parent);
  size_t index = 0;
  while (index < m_targets.size() && m_targets[index] != target) ++index;
  if (index == m_targets.size()) m_targets.push_back(target);
  return Folder(index);
}

std::vector<CommitMove> CRulesStaging::Moves(const std::function<bool(const std::string&)>& used) const {
  std::vector<CommitMove> moves;
  if (m_root.empty()) return moves;
  for (size_t index = 0; index < m_targets.size(); ++index) {
    std::string folder = Folder(index);
    if ((!used || used(folder)) && IsDirectory(folder)) moves.emplace_back(std::move(folder), m_targets[index]);
  }
  return moves;
}

void CRulesStaging::Abandon() {
  // Folders that hold no file have nothing to keep apart.
  for (const auto& [folder, target] : Moves()) {
    if (!StagedFiles(folder).empty()) {
      ++m_generation;
      return;
    }
  }
}

std::string ProspectUndoPath(const std::string& messagePath, const std::string& inboxFolder) {
  return JoinPath(RecordsFolder(inboxFolder), RecordName(messagePath)) + kUndoSuffix;
}

void CommitProcessedMessage(const std::string& messagePath, const std::string& inboxFolder,
                            const std::vector<CommitMove>& moves, const std::function<void()>& decided,
                            const CommitAnswers& answers, const RecordAnswer& record) {
  PlanEntries plan;
  for (const auto& [staged, target] : moves)
    for (std::string& file : StagedFiles(staged)) plan.emplace_back(std::move(file), target);
  const std::string records = RecordsFolder(inboxFolder);
  const std::string base = JoinPath(records, RecordName(messagePath));
  // Nothing to move and no prospect changed: recording the answers and deleting the
  // message is the whole commit (see RulesCommit.h).
  if (plan.empty() && !PathExists(base + kUndoSuffix)) {
    for (const std::string& guid : answers.guids) {
      for (const MessageDigest& digest : answers.digests) {
        if (record)
          record(guid, digest);
        else
          AppendAnswered(guid, {digest});
      }
    }
    RemoveFile(messagePath);
    if (decided) decided();
    return;
  }
  CreateFolderTree(records);
  // A plan of this name without its message is what a killed commit left: replaced, and
  // so is its list of answers.
  RemoveFile(base + kAnsweredSuffix);
  if (!answers.guids.empty()) WriteTextFile(PendingAnswersText(answers.guids, answers.digests), base + kAnsweredSuffix);
  WriteTextFile(PlanText(plan), base + kPlanSuffix);
  const std::string committed = base + kMessageSuffix;
  if (::rename(messagePath.c_str(), committed.c_str()) != 0) ThrowErrno(errno, committed);
  if (decided) decided();
  ApplyPlan(base, plan, true, record);
}

bool FinishInterruptedCommits(const std::string& inboxFolder) {
  const std::string records = RecordsFolder(inboxFolder);
  if (!IsDirectory(records)) return true;
  int finished = 0;
  for (const std::string& name : RecordNames(records, kPlanSuffix)) {
    const std::string base = JoinPath(records, name);
    if (PathExists(base + kMessageSuffix)) {
      ApplyPlan(base, ReadPlan(base + kPlanSuffix), false);
      ++finished;
    } else {
      RemoveFile(base + kAnsweredSuffix);
      RemoveFile(base + kPlanSuffix);
    }
  }
  // What is left of an undo record belongs to a message that was not committed: its
  // prospect changes are taken back before any message is read.
  bool takenBack = true;
  int undone = 0;
  for (const std::string& name : RecordNames(records, kUndoSuffix)) {
    if (TakeBackProspectChanges(JoinPath(records, name) + kUndoSuffix))
      ++undone;
    else
      takenBack = false;
  }
  if (undone > 0)
    WriteEventLog(LOG_INFO, "Took back the prospect changes of %i message(s) that an interrupted pass did not commit.\n",
                  undone);
  for (const std::string& name : SendDaemon::ListSubfolderNames(records)) {
    const std::string record = JoinPath(records, name);
    if (PathExists(JoinPath(record, kMessageFileName))) {
      ApplyRecord(record);
      ++finished;
    } else {
      DeleteFolderTree(record);
    }
  }
  if (finished > 0)
    WriteEventLog(LOG_INFO, "Finished the commit of %i processed message(s) that an interrupted pass had left.\n",
                  finished);
  return takenBack;
}

void CollectUnfinishedAnswers(const std::string& inboxFolder, std::vector<std::string>& guids, bool& unreadable) {
  const std::string records = RecordsFolder(inboxFolder);
  for (const std::string& name : RecordNames(records, kPlanSuffix)) {
    const std::string base = JoinPath(records, name);
    if (!PathExists(base + kMessageSuffix) || !PathExists(base + kAnsweredSuffix)) continue;
    std::string text;
    if (!TryReadTextFile(base + kAnsweredSuffix, text)) {
      unreadable = true;
      continue;
    }
    std::istringstream lines(text);
    for (std::string guid, hex; lines >> guid >> hex;) guids.push_back(ToLowerAscii(guid));
  }
}

bool HasProspectUndoRecords(const std::string& inboxFolder) {
  return !RecordNames(RecordsFolder(inboxFolder), kUndoSuffix).empty();
}

void CollectUncommittedProspects(const std::string& inboxFolder, CProspectSet& prospects) {
  const std::string records = RecordsFolder(inboxFolder);
  for (const std::string& name : RecordNames(records, kUndoSuffix))
    CollectRecordedProspects(JoinPath(records, name) + kUndoSuffix, prospects);
}
