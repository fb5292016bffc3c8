// The decided hand-on; see HandOnPlan.h.
#include "Quillora/engine/pass/HandOnPlan.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/Account.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/UidlStore.h"

namespace {

// Collects the copies, moves and removals of one hand-on in memory, writes them as a text plan
// when needed, and carries them out in a fixed order. Copies must be made and every Give and Leave
// named before DecideAndCarryOut. FinishInterruptedHandOn reads the same text back into a
// CHandOnPlan and runs the same CarryOut, so each step there has to accept that an earlier run may
// have done it already.
constexpr const char* kFollowingName = ".Following";
constexpr const char* kPlanName = "plan";
constexpr const char* kCopiesName = "copies";
constexpr const char* kTrashName = ".Trash";

[[noreturn]] void ThrowErrno(int error, const std::string& path) {
  PlatformErrorFromErrno(error, true);
  ThrowSaveFileError(path);
}

std::string Staging(const std::string& folder) { return JoinPath(folder, kFollowingName); }

// An older version's plan merged one folder's known UIDs into another's: each UID not
// known there yet is added.
void MergeUidStore(const std::string& source, const std::string& target) {
  const std::string from = JoinPath(source, "UIDL.DAT");
  if (!PathExists(from)) return;
  CreateFolderTree(target);
  CUidlStore known(from, false);
  CUidlStore into(JoinPath(target, "UIDL.DAT"), false);
  for (int row = 0; row < known.GetCount(); ++row) {
    CUidlRecord record = known.GetAt(row);
    if (record.IsDeleted()) continue;
    const std::string uid = record.GetUidl();
    // The test for a known UID also lets a merge run again after a failure without adding a UID
    // twice.
    if (!uid.empty() && !into.Contains(uid)) into.GetAt(into.AddRecord()).SetUidl(uid);
  }
}

}  // namespace

CHandOnPlan::CHandOnPlan(std::string folder) : m_folder(std::move(folder)) {}

CHandOnPlan::~CHandOnPlan() {
  if (!m_decided) (void)DeleteFolderTree(Staging(m_folder));
}

// The first copy creates the staging folder, and its presence is what later makes
// DecideAndCarryOut write a plan.
std::string CHandOnPlan::Copy(const std::string& file) {
  const std::string copies = JoinPath(Staging(m_folder), kCopiesName);
  CreateFolderTree(copies);
  std::string path;
  if (!SendDaemon::CopyMessageToFolder(file, copies, path)) ThrowLastError();
  return path;
}

void CHandOnPlan::Give(const std::string& file, const std::string& toFolder) { m_gives.push_back({file, toFolder}); }

void CHandOnPlan::Leave(const std::string& file) { m_leaving.push_back(file); }

void CHandOnPlan::DecideAndCarryOut() {
  const std::string staging = Staging(m_folder);
  // Files that only move need no plan: each goes in one rename, and a second run moves
  // what the first left. A copy, or a file that leaves, makes the hand-on one decision.
  if (PathExists(staging) || !m_leaving.empty()) {
    // Each entry is its kind on one line, then one line for each path. A copy given away and its
    // original leaving make five lines: give, from, to, leave, file.
    std::string text;
    for (const Move& give : m_gives) text += "give\n" + give.from + "\n" + give.to + "\n";
    for (const std::string& file : m_leaving) text += "leave\n" + file + "\n";
    CreateFolderTree(staging);
    const std::string plan = JoinPath(staging, kPlanName);
    const std::string bytes = Platform::ToCrLf(text);
    if (!StoreFiles::ReplaceFileContents(plan, bytes.data(), bytes.size())) ThrowSaveFileError(plan);
  }
  // Set after the plan is written and before anything moves. A throw above lets the destructor
  // drop the copies; a throw in CarryOut must keep them and the plan for the next look.
  m_decided = true;
  CarryOut();
}

void CHandOnPlan::CarryOut() {
  const std::string staging = Staging(m_folder);
  for (const Move& merge : m_merges) MergeUidStore(merge.from, merge.to);
  // Kept for each target, so that its batch folders are listed once and the same list and index
  // serve all files given to it: three files for two targets make two listings.
  struct Intake {
    std::vector<std::string> batches;
    int index = 0;
  };
  std::map<std::string, Intake> intakes;
  for (const Move& give : m_gives) {
    if (!PathExists(give.from)) continue;  // given by a run that a kill cut short
    auto [at, added] = intakes.try_emplace(give.to);
    if (added) {
      CreateFolderTree(give.to);
      SendDaemon::ListBatchFolders(give.to, true, at->second.batches);
    }
    if (!SendDaemon::QueueMessageFile(give.from, give.to, true, at->second.index, at->second.batches))
      ThrowLastError();
  }
  // Comes after all gives, because a give that throws must leave these originals in place. A file
  // already gone was removed by an earlier run.
  for (const std::string& file : m_leaving)
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, file);
  // A record no longer at its source was renamed into place by an earlier run.
  if (!m_record.empty() && PathExists(m_record)) {
    const std::string record = JoinPath(m_folder, kInboxFolderRecordName);
    if (::rename(m_record.c_str(), record.c_str()) != 0) ThrowErrno(errno, record);
  }
  // Until this unlink the next look runs the plan again, so all that it lists must be done by
  // here. A hand-on of plain moves wrote no plan, hence ENOENT is no failure.
  const std::string plan = JoinPath(staging, kPlanName);
  if (::unlink(plan.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, plan);
  // Without its plan, what is left there is dropped by the next look at the folder.
  (void)DeleteFolderTree(staging);
}

std::vector<std::string> FinishInterruptedHandOn(const std::string& folder) {
  const std::string staging = Staging(folder);
  if (!PathExists(staging)) return {};
  const std::string planFile = JoinPath(staging, kPlanName);
  // Reached after an undecided hand-on, whose originals are untouched, and after a finished one
  // whose staging folder was not fully deleted. Either way, what is left there is needed no more.
  if (!PathExists(planFile)) {
    if (!DeleteFolderTree(staging)) ThrowLastError();
    return {};
  }
  // Decided already: whatever fails from here on leaves the plan for the next look.
  CHandOnPlan plan(folder);
  plan.m_decided = true;
  std::istringstream lines(ReadTextFile(planFile));
  std::string first;
  std::string second;
  // Each turn reads a kind, and its branch takes the path lines that belong to it: two for give
  // and merge, one for leave and record.
  for (std::string kind; std::getline(lines, kind);) {
    if (kind == "give" && std::getline(lines, first) && std::getline(lines, second))
      plan.m_gives.push_back({first, second});
    else if (kind == "leave" && std::getline(lines, first))
      plan.m_leaving.push_back(first);
    else if (kind == "merge" && std::getline(lines, first) && std::getline(lines, second))
      plan.m_merges.push_back({first, second});
    else if (kind == "record" && std::getline(lines, first))
      plan.m_record = first;
  }
  plan.CarryOut();
  WriteEventLog(LOG_INFO,
                "Finished the hand-on of the inbox folder \"" + folder + "\" that an earlier pass decided.\n");
  // Names the plan's targets even where an earlier run had already moved the files, and may name
  // one twice; the look's LookAgain queues a folder only once.
  std::vector<std::string> reached;
  for (const CHandOnPlan::Move& merge : plan.m_merges) reached.push_back(merge.to);
  // A give into a folder's trash counts for the inbox folder above it: "X/.Trash" answers "X".
  for (const CHandOnPlan::Move& give : plan.m_gives)
    reached.push_back(GetFileName(give.to) == kTrashName ? GetFolderPath(give.to) : give.to);
  // A rewritten message is given back to its own folder, which the look is already at and reads
  // after this call.
  std::erase_if(reached, [&](const std::string& to) {
    return ComparableFolderPath(to) == ComparableFolderPath(folder);
  });
  return reached;
}
