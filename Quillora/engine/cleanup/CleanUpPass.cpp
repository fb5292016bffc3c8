// The clean-up; see CleanUpPass.h.
#include "Quillora/engine/cleanup/CleanUpPass.h"

#include <unistd.h>

#include <map>
#include <unordered_set>

#include "Quillora/Shared/Mime/MimeHeader.h"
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
// and clean-up), then every listed number in turn. Not on the server only when the
// listing names every message, or every one its filter wanted.
SearchResult FindAndDelete(const std::string& uid, int number, int count, Engine::CPopMessageReceiver& connection) {
  WriteEventLog(LOG_DEBUG, "Comparing with messages in the maildrop.\n");
  if (number >= 1 && number <= count && UidAtNumberEquals(uid, connection, number)) {
    WriteEventLog(LOG_DEBUG, "Super! Removed the message without comparing with each one on the server.\n");
    if (connection.DeleteMessage(number)) return SearchResult::Deleted;
  }
  const std::map<int, std::string>* listing = connection.GetUidListing();
  if (listing == nullptr) return SearchResult::Unsettled;
  for (auto it = listing->lower_bound(1); it != listing->end() && it->first <= count; ++it)
    if (it->second == uid)
      return connection.DeleteMessage(it->first) ? SearchResult::Deleted : SearchResult::DeleteRefused;
  const bool settled =
      connection.HasListingFilter() ? !connection.IsUidListingCut() : connection.ListsEveryMessage();
  return settled ? SearchResult::NotOnServer : SearchResult::Unsettled;
}

// A trashed file that names no message on the server (no UID in its header block) cannot
// have its message deleted there: that message stays on the server, which the user is
// told. The file itself is only a copy made to ask for the deletion, so it goes.
void ReportUnnamedMessage(const std::string& path, const std::string& host) {
  CMimeHeader header;
  header.LoadFromFile(path);
  WriteEventLog(LOG_WARNING,
                "The trashed message \"%s\" from %s names no message on the POP3 server \"%s\" (it has no %s "
                "header): it cannot be removed from the server and stays there. Its copy \"%s\" is deleted.\n",
                header.GetHeader("Subject").c_str(), header.GetHeader("From").c_str(), host.c_str(),
                kDownloadUidHeader, path.c_str());
}

// The UIDs the trashed files name.
std::unordered_set<std::string> TrashedUids(const std::string& trashFolder) {
  std::unordered_set<std::string> uids;
  SendDaemon::CMessageIterator trashed;
  if (!trashed.Initialize(trashFolder) || !trashed.MoveFirst()) return uids;
  do {
    std::string path, uid;
    int number = 0;
    if (trashed.GetCurrentMessage(path) && ReadDownloadPrefix(path, uid, number) && !uid.empty())
      uids.insert(std::move(uid));
  } while (trashed.MoveNext() && !IsStopRequested());
  return uids;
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
    const std::string trashFolder = JoinPath(account.AccountFolder, ".Trash");
    CreateFolderTree(trashFolder);
    SendDaemon::CMessageIterator trashed;
    if (!trashed.Initialize(trashFolder) || !trashed.MoveFirst()) return true;
    // The store only once there is something to delete: a mailbox whose store cannot be
    // made (its disk full) has had its error line from the download of the same pass.
    Engine::CPopMessageReceiver connection;
    Engine::SetAccountConnection(account, connection);

    WriteEventLog(LOG_INFO, "Connecting to the POP3 server \"%s\" to clean up.\n", account.HostAddress.c_str());
    int count = 0;
    if (!connection.Open() || !connection.GetMessageCount(count)) return false;
    // Of a maildrop over the bound of one listing, only the trashed messages are listed,
    // wherever they are in it.
    if (static_cast<size_t>(count) > CPopClient::ListingBound()) {
      connection.SetListingFilter([wanted = TrashedUids(trashFolder)](const std::string& uid) {
        return wanted.count(uid) != 0;
      });
    }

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
      if (!ReadDownloadPrefix(path, uid, number)) {
        WriteEventLog(LOG_WARNING, "The trashed message \"%s\" cannot be read; it waits for the next clean-up: %s\n",
                      path.c_str(), GetLastErrorText().c_str());
        continue;
      }
      if (uid.empty()) {
        ReportUnnamedMessage(path, account.HostAddress);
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
    if (IsStopRequested()) return false;
    // A session that broke, or ended without its QUIT accepted, committed no deletion: a
    // failure of the step, not a clean-up with nothing to do.
    if (!connection.WasQuitAccepted()) {
      SetLastErrorText("The POP3 server \"" + account.HostAddress +
                       "\" did not confirm the deletions; the trashed messages wait for the next pass.");
      return false;
    }
    return true;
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
