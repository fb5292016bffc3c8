// The download; see ReceivePass.h.
#include "Quillora/engine/receive/ReceivePass.h"

#include <unistd.h>

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/HeldDownload.h"
#include "Quillora/engine/receive/PopMessageReceiver.h"
#include "Quillora/engine/receive/TooLargeReply.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/AccountInfo.h"

namespace {

constexpr CSettingKey kRemoveTooLarge{"Service", "RemoveTooLargePop3Message", "", 0};

std::string LastErrorOrUnknown() {
  const std::string text = GetLastErrorText();
  return text.empty() ? "Unknown error" : text;
}

// A new folder of its own (mkdir is exclusive) in the system's temporary folder for the
// messages being assembled, removed when the download of the account ends, whichever way.
class CWorkFolder {
 public:
  CWorkFolder() = default;
  ~CWorkFolder() {
    if (!m_path.empty()) DeleteFolderTree(m_path);
  }
  CWorkFolder(const CWorkFolder&) = delete;
  CWorkFolder& operator=(const CWorkFolder&) = delete;
  bool Create() { return TryCreateUniqueFolder(GetTempFolder(), m_path); }
  // A free name for message n: the folder is private, and each file leaves it before the
  // next message.
  std::string MessagePath(int number) const { return JoinPath(m_path, std::to_string(number) + ".eml"); }

 private:
  std::string m_path;
};

// The messages of the opened connection. False when the account cannot go on (the
// last-error text is set); a stop request answers false through the caller's test.
bool DownloadMessages(const CAccountInfo& account, Engine::CPopMessageReceiver& connection, int count) {
  std::string reportsFolder, trashFolder;
  if (!GetReportsFolder(reportsFolder) || !GetTrashFolder(account.AccountFolder, trashFolder)) return false;
  SendDaemon::CBatchFolder inbox, reports, trash;
  if (!inbox.Open(account.AccountFolder) || !reports.Open(reportsFolder) || !trash.Open(trashFolder)) return false;
  CWorkFolder work;
  if (!work.Create()) return false;

  int received = 0, attempted = 0;
  for (int number = 1; number <= count; ++number) {
    if (IsStopRequested()) return false;
    if (connection.IsMessageKnown(number)) continue;
    ++attempted;
    CMimeHeader headers;
    std::string uid;
    bool retrieveFailed = false;
    if (connection.GetMessageHeaders(number, headers) && connection.GetMessageUid(number, uid)) {
      WriteEventLog(LOG_INFO, "Receiving message \"%s\" from \"%s\" (%s).\n", headers.GetHeader("Subject").c_str(),
                    headers.GetHeader("From").c_str(), uid.c_str());
      const std::string stored = work.MessagePath(number);
      if (connection.StoreMessageToFile(number, stored, FormatDownloadPrefix(uid, number))) {
        // Everything the message brings waits in the hold until its UID is recorded
        // (HeldDownload.h): a kill anywhere in between neither loses it nor brings it twice.
        Engine::CHeldDownload held(account.AccountFolder);
        bool ok;
        if (IsMessageTooLarge(connection, number)) {
          WriteEventLog(LOG_WARNING, "Message \"%s\" is in excess of %i kilobytes; ignoring the message.\n",
                        headers.GetHeader("Subject").c_str(), GetMaxPop3MessageSize() / 1024);
          ok = SendTooLargeReply(headers, held.ReplyFolder()) &&
               held.HoldMessage(stored, ReadIntSettingByKey(kRemoveTooLarge) != 0 ? Engine::HeldTarget::Trash
                                                                                   : Engine::HeldTarget::Nowhere);
        } else {
          // Moved: a rename when the temporary folder shares the data folder's file system.
          ok = held.HoldMessage(stored, Engine::HeldTarget::Inbox);
        }
        ::unlink(stored.c_str());
        // Recorded before anything leaves the hold; a record that fails leaves the message
        // held, and the next download of the account records and releases it.
        if (ok && (connection.MarkMessageKnown(number) || !HasLastErrorText()) &&
            held.Release(inbox, trash, account.OutboxFolder)) {
          ++received;
          PostServerStatus(ServerStatus::MessageReceived, 0);
          continue;
        }
      } else {
        retrieveFailed = true;
      }
    }
    // A stop cancels the server operation in hand: that is no failure of the message.
    if (IsStopRequested()) return false;
    WriteEventLog(LOG_ERROR, LastErrorOrUnknown() + "\n");
    if (retrieveFailed) break;
  }

  if (received < attempted)
    WriteEventLog(LOG_INFO, "Failed to retrieve %i messages. Possible reason: %s\n", attempted - received,
                  LastErrorOrUnknown().c_str());
  else if (received == 0)
    WriteEventLog(LOG_INFO, "No new messages on the server.\n");
  else
    WriteEventLog(LOG_INFO, "Successfully retrieved %i messages.\n", received);
  return true;
}

}  // namespace

bool ReceiveFromServer(const CAccountInfo& account) {
  return TryInvokeAt("ReceivePass", __LINE__, [&] {
    // A message that a killed pass downloaded is known before the listing; the hold uses
    // the identifier store of its own before the connection opens the store.
    if (!Engine::FinishHeldDownloads(account)) return false;
    Engine::CPopMessageReceiver connection;
    Engine::SetAccountConnection(account, connection);
    WriteEventLog(LOG_INFO, "Looking for new messages on the POP3 server \"%s\" used by following autoresponder(s): %s.\n",
                  account.HostAddress.c_str(), account.ListNames.c_str());
    int count = 0;
    if (!connection.Open() || !connection.GetMessageCount(count)) return false;
    const bool downloaded = DownloadMessages(account, connection, count);
    // A stop leaves the session without the summary and without pruning: the listing
    // may be incomplete, and nothing of the message in hand was recorded.
    if (IsStopRequested()) return false;
    const std::string failure = GetLastErrorText();
    WriteEventLog(LOG_INFO, "Disconnecting\n");
    connection.Close();
    if (!downloaded && !failure.empty()) SetLastErrorText(failure);
    return downloaded;
  });
}

int ReceiveAll(const std::vector<CAccountInfo>& accounts) {
  DialUpIfNeeded();
  for (const CAccountInfo& account : accounts) {
    if (IsStopRequested()) return 0;
    if (account.IsActive == 0) continue;
    if (!ReceiveFromServer(account) && !IsStopRequested() && HasLastErrorText())
      WriteEventLog(LOG_ERROR, GetLastErrorText() + "\n");
  }
  return IsStopRequested() ? 0 : 1;
}
