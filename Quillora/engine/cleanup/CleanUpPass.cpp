// The clean-up; see CleanUpPass.h.
#include "Quillora/engine/cleanup/CleanUpPass.h"

#include <unistd.h>

#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/EventLogSwitchesHold.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/cleanup/MarkedCopiesHome.h"
#include "Quillora/engine/cleanup/MarkedCopy.h"
#include "Quillora/engine/cleanup/SharedMailboxReaders.h"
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
enum class SearchResult { Found, NotOnServer, Unsettled };

// The number from the prefix first (the maildrop is seldom renumbered between download
// and clean-up), then every listed number in turn. Not on the server only when the
// listing names every message, or every one its filter wanted. byNumber: found by the
// first way.
SearchResult FindOnServer(const std::string& uid, int number, int count, Engine::CPopMessageReceiver& connection,
                          int& found, bool& byNumber) {
  WriteEventLog(LOG_DEBUG, "Comparing with messages in the maildrop.\n");
  byNumber = number >= 1 && number <= count && UidAtNumberEquals(uid, connection, number);
  if (byNumber) {
    found = number;
    return SearchResult::Found;
  }
  const std::map<int, std::string>* listing = connection.GetUidListing();
  if (listing == nullptr) return SearchResult::Unsettled;
  for (auto it = listing->lower_bound(1); it != listing->end() && it->first <= count; ++it) {
    if (it->second == uid) {
      found = it->first;
      return SearchResult::Found;
    }
  }
  const bool settled =
      connection.HasListingFilter() ? !connection.IsUidListingCut() : connection.ListsEveryMessage();
  return settled ? SearchResult::NotOnServer : SearchResult::Unsettled;
}

std::string SubjectOf(const std::string& path) {
  CMimeHeader header;
  return header.LoadFromFile(path) ? header.GetHeader("Subject") : std::string();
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

// The server UIDs the trashed files name (a marked UID without its mark).
std::unordered_set<std::string> TrashedUids(const std::string& trashFolder) {
  std::unordered_set<std::string> uids;
  SendDaemon::CMessageIterator trashed;
  if (!trashed.Initialize(trashFolder) || !trashed.MoveFirst()) return uids;
  do {
    std::string path, uid;
    int number = 0;
    if (trashed.GetCurrentMessage(path) && ReadDownloadPrefix(path, uid, number) && !uid.empty()) {
      const std::optional<OtherMailboxMark> mark = ReadOtherMailboxMark(uid);
      uids.insert(mark ? mark->uid : std::move(uid));
    }
  } while (trashed.MoveNext() && !IsStopRequested());
  return uids;
}

// One account's clean-up session: what it has deleted so far and what it decides for
// each trashed file.
class CCleanUpSession {
 public:
  CCleanUpSession(const CAccountInfo& account, Engine::CPopMessageReceiver& connection, int count,
                  CSharedMailboxReaders& readers)
      : m_account(account), m_connection(connection), m_count(count), m_gate(account, readers) {}

  // Deletes the file's message on the server, or the file alone when its message is not
  // there, or leaves both for the next clean-up.
  void Clean(const std::string& path) {
    WriteEventLog(LOG_DEBUG, "Loading message %s\n", path.c_str());
    std::string uid;
    int number = 0;
    if (!ReadDownloadPrefix(path, uid, number)) {
      WriteEventLog(LOG_WARNING, "The trashed message \"%s\" cannot be read; it waits for the next clean-up: %s\n",
                    path.c_str(), GetLastErrorText().c_str());
      return;
    }
    if (uid.empty()) {
      ReportUnnamedMessage(path, m_account.HostAddress);
      ::unlink(path.c_str());
      return;
    }
    const std::optional<OtherMailboxMark> mark = ReadOtherMailboxMark(uid);
    if (mark && MarkNamesAnotherLogin(*mark, m_account)) {
      WriteEventLog(LOG_DEBUG,
                    "The trashed message \"%s\" came from the mailbox of login \"%s\": nothing is deleted for it on "
                    "the POP3 server \"%s\", and its copy goes.\n",
                    path.c_str(), mark->login.c_str(), m_account.HostAddress.c_str());
      ::unlink(path.c_str());
      return;
    }
    // A marked copy's number is that of the mailbox it was downloaded from.
    if (mark) {
      uid = mark->uid;
      number = 0;
    }
    if (m_deletedUids.count(uid) != 0) return;
    int found = 0;
    bool byNumber = false;
    switch (FindOnServer(uid, number, m_count, m_connection, found, byNumber)) {
      case SearchResult::Found:
        break;
      case SearchResult::NotOnServer:
        ::unlink(path.c_str());
        return;
      case SearchResult::Unsettled:
        return;
    }
    if (mark && !IsThisMaildropsMessage(path, found)) return;
    // Found, so the listing was had; a connection lost meanwhile leaves the file waiting.
    const std::map<int, std::string>* listing = m_connection.GetUidListing();
    if (listing == nullptr || !m_gate.MayDelete(uid, path, *listing, m_count)) return;
    if (!m_connection.DeleteMessage(found)) return;
    if (byNumber)
      WriteEventLog(LOG_DEBUG, "Super! Removed the message without comparing with each one on the server.\n");
    m_deletedUids.insert(uid);
    m_awaitingQuit.push_back(path);
  }

  // After the session: the files of the deletions that its accepted QUIT committed go, and
  // the lines of the other readers of the mailbox are written. The number deleted.
  int Finish(bool quitAccepted) {
    if (!quitAccepted) {
      m_deletedUids.clear();
      m_awaitingQuit.clear();
    }
    for (const std::string& path : m_awaitingQuit) {
      ::unlink(path.c_str());
      PostServerStatus(ServerStatus::MessageRemoved, 0);
    }
    m_gate.Report(m_deletedUids);
    return static_cast<int>(m_awaitingQuit.size());
  }

 private:
  // Whether the marked copy is the message of that number here (MarkedCopy.h): when it is
  // another's, its copy goes; when that cannot be told, it waits.
  bool IsThisMaildropsMessage(const std::string& path, int number) {
    switch (CompareWithServerMessage(path, number, m_connection)) {
      case CopyMatch::Same:
        return true;
      case CopyMatch::Different:
        WriteEventLog(LOG_INFO,
                      "The answered message \"%s\" came from another mailbox: the message with the same UID on the "
                      "POP3 server \"%s\" is another one and stays there. Only the copy is deleted.\n",
                      SubjectOf(path).c_str(), m_account.HostAddress.c_str());
        ::unlink(path.c_str());
        return false;
      case CopyMatch::Unknown:
        WriteEventLog(LOG_WARNING,
                      "The answered message \"%s\" came from another mailbox, and whether it is message %i on the "
                      "POP3 server \"%s\" cannot be told now, so nothing is deleted for it; its copy \"%s\" waits for "
                      "the next clean-up: %s\n",
                      SubjectOf(path).c_str(), number, m_account.HostAddress.c_str(), path.c_str(),
                      LastErrorOrUnknown().c_str());
        return false;
    }
    return false;
  }

  const CAccountInfo& m_account;
  Engine::CPopMessageReceiver& m_connection;
  const int m_count;
  CDeletionGate m_gate;
  // A set: with thousands of trashed files, a list searched for each was the step's cost.
  std::unordered_set<std::string> m_deletedUids;
  std::vector<std::string> m_awaitingQuit;
};

}  // namespace

bool UidAtNumberEquals(const std::string& uid, Engine::CPopMessageReceiver& connection, int number) {
  if (uid.empty()) {
    SetLastErrorToInvalidArguments("CleanUpPass", __LINE__);
    return false;
  }
  std::string serverUid;
  return connection.GetMessageUid(number, serverUid) && serverUid == uid;
}

bool CleanUpServer(const CAccountInfo& account, CSharedMailboxReaders& readers) {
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

    CCleanUpSession session(account, connection, count, readers);
    do {
      std::string path;
      if (trashed.GetCurrentMessage(path))
        session.Clean(path);
      else
        WriteEventLog(LOG_ERROR, GetLastErrorText() + "\n");
    } while (trashed.MoveNext() && !IsStopRequested());
    trashed.Close();

    connection.Close();
    // A failed pruning leaves the session open: end it here, so the answer to QUIT decides.
    if (connection.IsConnected()) connection.Disconnect();
    WriteEventLog(LOG_INFO, "Deleted %i message(s).\n", session.Finish(connection.WasQuitAccepted()));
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

bool CleanUpServer(const CAccountInfo& account) {
  CSharedMailboxReaders alone({account});
  return CleanUpServer(account, alone);
}

int CleanUpAll(const std::vector<CAccountInfo>& accounts) {
  // The log settings as the step begins, for all its entries; a change applies from the
  // next pass.
  CEventLogSwitchesHold logSwitches;
  return TryInvokeAt("CleanUpPass", __LINE__, [&] {
           DialUpIfNeeded();
           SendMarkedCopiesHome(accounts);
           // What the accounts know of one another's mailboxes is read once for the step.
           CSharedMailboxReaders readers(accounts);
           for (const CAccountInfo& account : accounts) {
             if (account.IsActive == 0) continue;
             if (!CleanUpServer(account, readers) && !IsStopRequested()) {
               WriteEventLog(LOG_ERROR, LastErrorOrUnknown() + "\n");
               NotePassStepFailed();
             }
           }
           return !IsStopRequested();
         })
             ? 1
             : 0;
}
