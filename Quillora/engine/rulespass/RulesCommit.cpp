// The commit of a processed message; see RulesCommit.h.
#include "Quillora/engine/rulespass/RulesCommit.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/QueueFolders.h"

namespace {

constexpr const char* kRecordsFolderName = ".Committing";
constexpr const char* kTargetsFileName = "targets";
constexpr const char* kMessageFileName = "message";

std::string RecordsFolder(const std::string& inboxFolder) { return JoinPath(inboxFolder, kRecordsFolderName); }

// "<batch>-<file name without .eml>": one record per inbox file.
std::string RecordName(const std::string& messagePath) {
  std::string file = GetFileName(messagePath);
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".eml") == 0) file.resize(file.size() - 4);
  return GetFileName(GetFolderPath(messagePath)) + "-" + file;
}

[[noreturn]] void ThrowErrno(int err, const std::string& path) {
  PlatformErrorFromErrno(err, true);
  ThrowVekException(SaveFileErrorText(path));
}

// The queued files of a committed record go to their folders (each file in one rename, so a
// second run moves only what the first left), then the record goes, its message first.
void ApplyRecord(const std::string& record) {
  std::istringstream targets(ReadTextFile(JoinPath(record, kTargetsFileName)));
  int index = 0;
  for (std::string target; std::getline(targets, target); ++index) {
    const std::string staged = JoinPath(record, std::to_string(index));
    if (!IsDirectory(staged)) continue;
    CreateFolderTree(target);
    MoveQueuedMessages(staged, target);
  }
  const std::string message = JoinPath(record, kMessageFileName);
  if (::unlink(message.c_str()) != 0 && errno != ENOENT) ThrowErrno(errno, message);
  DeleteFolderTree(record);
}

}  // namespace

void CommitProcessedMessage(const std::string& messagePath, const std::string& inboxFolder,
                            const std::vector<CommitMove>& moves) {
  const std::string record = JoinPath(RecordsFolder(inboxFolder), RecordName(messagePath));
  // A record of this name without its message is what a killed commit left.
  if (IsDirectory(record)) DeleteFolderTree(record);
  CreateFolderTree(record);
  std::string targets;
  for (size_t index = 0; index < moves.size(); ++index) {
    const auto& [temporary, target] = moves[index];
    const std::string staged = JoinPath(record, std::to_string(index));
    if (::rename(temporary.c_str(), staged.c_str()) != 0) {
      if (errno != EXDEV) ThrowErrno(errno, staged);
      // Another file system: file by file, which is as good before the commit.
      CreateFolderTree(staged);
      MoveQueuedMessages(temporary, staged);
    }
    targets += target + "\n";
  }
  WriteTextFile(targets, JoinPath(record, kTargetsFileName));
  const std::string committed = JoinPath(record, kMessageFileName);
  if (::rename(messagePath.c_str(), committed.c_str()) != 0) ThrowErrno(errno, committed);
  ApplyRecord(record);
}

void FinishInterruptedCommits(const std::string& inboxFolder) {
  const std::string records = RecordsFolder(inboxFolder);
  if (!IsDirectory(records)) return;
  int finished = 0;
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
}
