// The clean-up; see CleanUpPass.h.
#include "Quillora/engine/cleanup/CleanUpPass.h"

#include <unistd.h>

#include <unordered_set>

#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/EventLogSwitchesHold.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/PopMessageReceiver.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/AccountInfo.h"

namespace {

std::string LastErrorOrUnknown() {
  const std::string text = GetLastErrorText();
  return text.empty() ? "Unknown error" : text;
}

// Where the search of the maildrop for one UID ended.
enum class SearchResult { Deleted, DeleteRefused, NotOnServer, Unsettled };

// The number from the prefix first (the maildrop is seldom renumbered between download
// and clean-up), then every number in turn.
SearchResult FindAndDelete(const std::string& uid, int number, int count, Engine::CPopMessageReceiver& connection) {
  WriteEventLog(LOG_DEBUG, "Comparing with messages in the maildrop.\n");
  if (number >= 1 && number <= count && UidAtNumberEquals(uid, connection, number)) {
    WriteEventLog(LOG_DEBUG, "Super! Removed the message without comparing with each one on the server.\n");
    if (connection.DeleteMessage(number)) return SearchResult::Deleted;
  }
  for (int candidate = 1; candidate <= count; ++candidate) {
    std::string serverUid;
    if (!connection.GetMessageUid(candidate, serverUid)) return SearchResult::Unsettled;
    if (serverUid == uid) return connection.DeleteMessage(candidate) ? SearchResult::Deleted : SearchResult::DeleteRefused;
  }
  return SearchResult::NotOnServer;
}

}  // namespace

bool UidAtNumberEquals(const std::string& uid, Engine::CPopMessageReceiver& connection, int number) {
  if (uid.empty()) {
    SetLastErrorToInvalidArguments("CleanUpPass", __LINE__);
    return false;
  }
  std::string serverUid;
  return connection.GetMessageUid(number, serverUid) && serverUid == uid;
}

bool CleanUpServer(const CAccountInfo& account) {
  return TryInvokeAt("CleanUpPass", __LINE__, [&] {
    Engine::CPopMessageReceiver connection;
    Engine::SetAccountConnection(account, connection);
    const std::string trashFolder = JoinPath(account.AccountFolder, ".Trash");
    CreateFolderTree(trashFolder);
    SendDaemon::CMessageIterator trashed;
    if (!trashed.Initialize(trashFolder) || !trashed.MoveFirst()) return true;

    WriteEventLog(LOG_INFO, "Connecting to the POP3 server \"%s\" to clean up.\n", account.HostAddress.c_str());
    int count = 0;
    if (!connection.Open() || !connection.GetMessageCount(count)) return false;

    // A set: with thousands of trashed files, a list searched for each was the step's cost.
    std::unordered_set<std::string> deletedUids;
    std::vector<std::string> awaitingQuit;
    do {
      std::string path;
      if (!trashed.GetCurrentMessage(path)) {
        WriteEventLog(LOG_ERROR, GetLastErrorText() + "\n");
        continue;
      }
      WriteEventLog(LOG_DEBUG, "Loading message %s\n", path.c_str());
      std::string uid;
      int number = 0;
      if (!ReadDownloadPrefix(path, uid, number)) continue;
      if (uid.empty()) {
        // Not a downloaded message: there is nothing of it on the server to delete.
        ::unlink(path.c_str());
        continue;
      }
      if (deletedUids.count(uid) != 0) continue;
      switch (FindAndDelete(uid, number, count, connection)) {
        case SearchResult::Deleted:
          deletedUids.insert(uid);
          awaitingQuit.push_back(path);
          break;
        case SearchResult::NotOnServer:
          ::unlink(path.c_str());
          break;
        case SearchResult::DeleteRefused:
        case SearchResult::Unsettled:
          break;
      }
    } while (trashed.MoveNext() && !IsStopRequested());
    trashed.Close();

    connection.Close();
    // A failed pruning leaves the session open: end it here, so the answer to QUIT decides.
    if (connection.IsConnected()) connection.Disconnect();
    int deleted = 0;
    if (connection.WasQuitAccepted()) {
      for (const std::string& path : awaitingQuit) {
        ::unlink(path.c_str());
        ++deleted;
        PostServerStatus(ServerStatus::MessageRemoved, 0);
      }
    }
    WriteEventLog(LOG_INFO, "Deleted %i message(s).\n", deleted);
    return !IsStopRequested();
  });
}

int CleanUpAll(const std::vector<CAccountInfo>& accounts) {
  // The log settings as the step begins, for all its entries; a change applies from the
  // next pass.
  CEventLogSwitchesHold logSwitches;
  return TryInvokeAt("CleanUpPass", __LINE__, [&] {
           DialUpIfNeeded();
           for (const CAccountInfo& account : accounts) {
             if (account.IsActive == 0) continue;
             if (!CleanUpServer(account) && !IsStopRequested()) {
               WriteEventLog(LOG_ERROR, LastErrorOrUnknown() + "\n");
               NotePassStepFailed();
             }
           }
           return !IsStopRequested();
         })
             ? 1
             : 0;
}
