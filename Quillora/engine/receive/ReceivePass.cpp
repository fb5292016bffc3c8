// The download; see ReceivePass.h.
#include "Quillora/engine/receive/ReceivePass.h"

#include <unistd.h>

#include <map>
#include <new>
#include <string_view>

#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/EventLogSwitchesHold.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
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
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/AccountInfo.h"

namespace {

constexpr CSettingKey kRemoveTooLarge{"Service", "RemoveTooLargePop3Message", "", 0};
// How many duplicated UIDs the warning names.
constexpr size_t kNamedDuplicates = 10;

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
    // Nothing may leave a destructor, which may run while an exception (an allocation
    // that failed) unwinds: a folder left behind is the system's temporary folder's.
    try {
      if (!m_path.empty()) DeleteFolderTree(m_path);
    } catch (...) {
    }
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

// A server must give each message a UID of its own (RFC 1939 7). Where it does not, the
// first message of a UID is downloaded and the others count as known with it: they are
// named in a warning, not passed over silently.
void WarnOfDuplicateUids(const std::map<int, std::string>& listing, const std::vector<int>& numbers) {
  std::map<std::string_view, std::vector<int>> byUid;
  for (int number : numbers) byUid[listing.at(number)].push_back(number);
  std::string named;
  size_t duplicated = 0;
  for (const auto& [uid, shared] : byUid) {
    if (shared.size() < 2) continue;
    if (++duplicated > kNamedDuplicates) continue;
    // Appended piece by piece: GCC 12 at -O3 takes a concatenation here for an overflow.
    named += named.empty() ? "\"" : ", \"";
    named += uid;
    named += "\" (messages";
    for (int number : shared) {
      named += ' ';
      named += std::to_string(number);
    }
    named += ")";
  }
  if (duplicated == 0) return;
  if (duplicated > kNamedDuplicates) named += " and " + std::to_string(duplicated - kNamedDuplicates) + " more";
  WriteEventLog(LOG_WARNING,
                "The POP3 server gives one UID to several messages; only the first of each is downloaded: %s.\n",
                named.c_str());
}

// The held file of a too-large message: the prefix and the header block, all that its
// reply and the clean-up need.
bool WriteHeaderFile(const std::string& path, const std::string& prefix, const CMimeHeader& headers) {
  std::string text;
  headers.ToString(text);
  if (WriteMessageFileText(path, prefix + text + "\n") == FileWriteResult::Written) return true;
  SetLastErrorText(SaveFileErrorText(path));
  ::unlink(path.c_str());
  return false;
}

// The messages of the opened connection. False when the account cannot go on (the
// last-error text is set); a stop request answers false through the caller's test.
bool DownloadMessages(const CAccountInfo& account, Engine::CPopMessageReceiver& connection, int count) {
  std::string reportsFolder, trashFolder;
  if (!GetReportsFolder(reportsFolder) || !GetTrashFolder(account.AccountFolder, trashFolder)) return false;
  SendDaemon::CBatchFolder inbox, reports, trash;
  if (!inbox.Open(account.AccountFolder) || !reports.Open(reportsFolder) || !trash.Open(trashFolder)) return false;
  CWorkFolder work;
  if (!work.Create()) return false;
  // Read once for the account: a change applies from the next download on.
  const TooLargeLimit limit = ReadTooLargeLimit();
  const Engine::HeldTarget tooLargeTarget =
      ReadIntSettingByKey(kRemoveTooLarge) != 0 ? Engine::HeldTarget::Trash : Engine::HeldTarget::Nowhere;

  // Only what the UIDL listing holds can be downloaded: the count alone is a claim.
  std::vector<int> numbers;
  if (!connection.ListMessages(numbers)) return false;
  if (numbers.size() < static_cast<size_t>(count))
    WriteEventLog(LOG_WARNING, "The POP3 server lists no UID for %i of its %i messages; they are not downloaded.\n",
                  count - static_cast<int>(numbers.size()), count);
  WarnOfDuplicateUids(*connection.GetUidListing(), numbers);

  int received = 0, attempted = 0;
  for (int number : numbers) {
    if (IsStopRequested()) return false;
    if (connection.IsMessageKnown(number)) continue;
    ++attempted;
    CMimeHeader headers;
    std::string uid;
    bool retrieveFailed = false;
    if (connection.GetMessageUid(number, uid)) {
      const std::string stored = work.MessagePath(number);
      const std::string prefix = FormatDownloadPrefix(uid, number);
      // The size the server gives decides before anything is downloaded: a message over
      // the limit costs only its header block, which its reply needs.
      const bool tooLarge = IsMessageTooLarge(connection, number, limit);
      bool fetched;
      if (tooLarge) {
        fetched = connection.GetMessageHeaders(number, headers) && WriteHeaderFile(stored, prefix, headers);
      } else {
        fetched = connection.StoreMessageToFile(number, stored, prefix) && headers.LoadFromFile(stored);
        retrieveFailed = !fetched;
      }
      if (fetched) {
        WriteEventLog(LOG_INFO, "Receiving message \"%s\" from \"%s\" (%s).\n", headers.GetHeader("Subject").c_str(),
                      headers.GetHeader("From").c_str(), uid.c_str());
        // Everything the message brings waits in the hold until its UID is recorded
        // (HeldDownload.h): a kill anywhere in between neither loses it nor brings it twice.
        Engine::CHeldDownload held(account.AccountFolder);
        bool ok;
        if (tooLarge) {
          WriteEventLog(LOG_WARNING, "Message \"%s\" is in excess of %i kilobytes; ignoring the message.\n",
                        headers.GetHeader("Subject").c_str(), limit.maxSize / 1024);
          ok = SendTooLargeReply(headers, held.ReplyFolder(), account.LoginName) &&
               held.HoldMessage(stored, tooLargeTarget);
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
      }
      ::unlink(stored.c_str());
    }
    // A stop cancels the server operation in hand: that is no failure of the message.
    if (IsStopRequested()) return false;
    WriteEventLog(LOG_ERROR, LastErrorOrUnknown() + "\n");
    // A broken connection fails every later message alike.
    if (retrieveFailed || !connection.IsConnected()) break;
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

namespace {

bool ReceiveAccount(const CAccountInfo& account) {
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
}

}  // namespace

bool ReceiveFromServer(const CAccountInfo& account) {
  return TryInvokeAt("ReceivePass", __LINE__, [&] {
    try {
      return ReceiveAccount(account);
    } catch (const std::bad_alloc&) {
      // The account's objects are gone by now, and with them what they held.
      SetLastErrorText("Not enough memory for the download from the POP3 server \"" + account.HostAddress +
                       "\"; its other messages wait for the next pass.");
      return false;
    }
  });
}

int ReceiveAll(const std::vector<CAccountInfo>& accounts) {
  // The log settings as the step begins, for all its entries (several for each message
  // and server answer), instead of a look at the settings file for each: a change of
  // them applies from the next pass.
  CEventLogSwitchesHold logSwitches;
  DialUpIfNeeded();
  for (const CAccountInfo& account : accounts) {
    if (IsStopRequested()) return 0;
    if (account.IsActive == 0) continue;
    if (!ReceiveFromServer(account) && !IsStopRequested() && HasLastErrorText()) {
      WriteEventLog(LOG_ERROR, GetLastErrorText() + "\n");
      // The other accounts go on; the pass ends with errors, so the worker waits before
      // the next attempt.
      NotePassStepFailed();
    }
  }
  return IsStopRequested() ? 0 : 1;
}
