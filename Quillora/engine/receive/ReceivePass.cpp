// The download; see ReceivePass.h.
#include "Quillora/engine/receive/ReceivePass.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <new>
#include <set>
#include <string_view>

#include "Platform/PlatformError.h"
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
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/answering/AnswerBy.h"
#include "Quillora/engine/answering/AnsweredRecord.h"
#include "Quillora/engine/answering/ReceivedDigest.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/receive/AbsentReaders.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/HeldDownload.h"
#include "Quillora/engine/receive/KeptAside.h"
#include "Quillora/engine/receive/OwedUids.h"
#include "Quillora/engine/receive/ServerReach.h"
#include "Quillora/engine/receive/PopMessageReceiver.h"
#include "Quillora/engine/receive/TooLargeReply.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/UidlStore.h"

namespace {

constexpr CSettingKey kRemoveTooLarge{"Service", "RemoveTooLargePop3Message", "", 0};
// How many duplicated UIDs the warning names.
constexpr size_t kNamedDuplicates = 10;

std::string LastErrorOrUnknown() {
  const std::string text = GetLastErrorText();
  return text.empty() ? "Unknown error" : text;
}

// The one line that ends an account's download when the program's own files fail (the
// last error, a full disk say): the mailbox, where it stops, the file and the reason.
std::string OwnFilesFailed(const CAccountInfo& account, const std::string& where) {
  return "The download from the mailbox \"" + account.LoginName + "@" + account.HostAddress + "\" " + where + ": " +
         LastErrorOrUnknown() +
         " The program could not use its own files: the mailbox's messages wait on the server for the next pass.";
}

// A new folder of its own (mkdtemp is exclusive) in the system's temporary folder for the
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
  // False with the temporary folder, the reason and the failure's kind (a storage failure
  // for a full, read-only or forbidden folder) as the last error.
  bool Create() {
    const std::string parent = GetTempFolder();
    // A missing temporary folder is made; whatever fails shows in the mkdtemp below.
    TryCreateFolderTree(parent);
    std::string path = JoinPath(parent, "download-XXXXXX");
    if (::mkdtemp(path.data()) == nullptr) {
      PlatformErrorFromErrno(errno, true);
      SetLastFileErrorText("The folder for the messages being downloaded cannot be made in \"" + parent +
                           "\": " + PlatformErrorText(GetLastPlatformError()));
      return false;
    }
    m_path = path;
    return true;
  }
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

// The held file of a message handled as too large: the prefix and the header block, all
// that its reply and the clean-up need; or, when the file system refuses even the header
// block for its size, the prefix alone, which still names the message for the clean-up
// (the reply is made from the header lines in memory).
bool WriteHeaderFile(const std::string& path, const std::string& prefix, const CMimeHeader& headers) {
  std::string text;
  headers.ToString(text);
  if (WriteMessageFileText(path, prefix + text + "\n") == FileWriteResult::Written) return true;
  if (GetLastPlatformError() == Platform::kErrorFileTooLarge &&
      WriteMessageFileText(path, prefix + "\n") == FileWriteResult::Written)
    return true;
  SetLastErrorToSaveFileError(path);
  ::unlink(path.c_str());
  return false;
}

// Whether the failure just reported is a message's own file that the file system refuses
// for its size alone (too large for it, EFBIG, or past the file size limit): that message
// will never be stored whole, whichever pass tries. Any other failure of the program's own
// files (no room, no permission) is the folder's. Asked right after the failed write,
// while the platform's last error is still its reason.
bool RefusedForItsSize() {
  return IsLastErrorStorageFailure() && GetLastPlatformError() == Platform::kErrorFileTooLarge;
}

// A note of the server's reach that cannot be written tells other accounts of the mailbox,
// and a desk's former folders on another login, a wrong time: the pass ends with errors.
void NoteOfReachFailed(const CAccountInfo& account, const std::string& why) {
  WriteEventLog(LOG_ERROR, "The moment the POP3 server \"" + account.HostAddress +
                               "\" was reached cannot be noted for autoresponder(s) " + account.ListNames + ": " +
                               why + " Until it can be, the other autoresponders of the mailbox wait for them as for "
                               "ones that do not reach their server, and their former inbox folders of another login "
                               "go on standing for them.\n");
  NotePassStepFailed();
}

// What the download of one account works with, read and opened once for it.
struct AccountDownload {
  explicit AccountDownload(const CAccountInfo& account) : account(account) {}
  // False with the last-error text set when a folder cannot be had.
  bool Open() {
    std::string reportsFolder, trashFolder;
    if (!GetReportsFolder(reportsFolder) || !GetTrashFolder(account.AccountFolder, trashFolder)) return false;
    if (!inbox.Open(account.AccountFolder) || !reports.Open(reportsFolder) || !trash.Open(trashFolder)) return false;
    if (!work.Create()) return false;
    // Read once for the account: a change applies from the next download on.
    limit = ReadTooLargeLimit();
    tooLargeTarget =
        ReadIntSettingByKey(kRemoveTooLarge) != 0 ? Engine::HeldTarget::Trash : Engine::HeldTarget::Nowhere;
    return true;
  }

  const CAccountInfo& account;
  SendDaemon::CBatchFolder inbox, reports, trash;
  CWorkFolder work;
  TooLargeLimit limit;
  Engine::HeldTarget tooLargeTarget = Engine::HeldTarget::Nowhere;
  // What the account's autoresponders answered: a too-large reply is an answer too.
  CAnsweredRecords answered;
};

// Whether one of the account's autoresponders sent the message (the header block the held
// file keeps) its too-large reply before, in another folder or download of it. False with
// the last-error text when a record cannot tell: the message is then not downloaded now,
// and neither answered twice nor left unanswered.
bool TooLargeAnsweredBefore(AccountDownload& download, const std::vector<std::string>& owners,
                            const MessageDigest& digest, bool& before) {
  before = false;
  for (const std::string& guid : owners) {
    if (!IsGuidText(guid)) continue;  // it has no record (HeldDownload.h)
    std::string why;
    switch (download.answered.Lookup(guid, digest, why)) {
      case CAnsweredRecords::Answer::Answered:
        before = true;
        return true;
      case CAnsweredRecords::Answer::NotAnswered:
        break;
      case CAnsweredRecords::Answer::Unreadable:
        SetLastErrorText("Whether its too-large reply was sent before cannot be told, for the record of answered "
                         "messages of autoresponder " + guid + " cannot be read: " + why);
        return false;
    }
  }
  return true;
}

// Whether every autoresponder of the account can record the too-large reply as its answer
// now. False with the last-error text (no storage failure: the account's other messages
// go on) when one cannot: the message then waits on the server, and its reply with it, for
// a reply that left unrecorded could be sent again once the size limit is raised.
bool AllCanRecordTheReply(const std::vector<std::string>& owners) {
  for (const std::string& guid : owners) {
    if (!IsGuidText(guid)) continue;  // it has no record (HeldDownload.h)
    std::string why;
    if (CanRecordAnswers(guid, why)) continue;
    SetLastErrorText("Its too-large reply waits, for the record of answered messages of autoresponder " + guid +
                     " cannot take it: " + why);
    return false;
  }
  return true;
}

// One new message: held, its UID recorded, then released to its folders (HeldDownload.h).
// A message that the file system refuses for its size is handled once as too large: its
// header block (or its prefix alone) is held in its place, and its sender gets the
// too-large reply. False with the reason as the last-error text (or none after a stop).
bool DownloadMessage(AccountDownload& download, Engine::CPopMessageReceiver& connection, int number,
                     const std::string& uid, const std::vector<std::string>& owners) {
  CMimeHeader headers;
  const std::string stored = download.work.MessagePath(number);
  // Those who owe the message their answer, and only they, wherever a hand-on takes it
  // later (AnswerBy.h).
  const std::string prefix = FormatAnswerByLine(owners) + FormatDownloadPrefix(uid, number);
  // The size the server gives decides before anything is downloaded: a message over the
  // limit costs only its header block, which its reply needs.
  long long exceeded = 0;
  const bool overLimit = IsMessageTooLarge(connection, number, download.limit, exceeded);
  const auto fail = [&stored] {
    ::unlink(stored.c_str());
    return false;
  };
  // The file and the reason when the file system refuses the message whole.
  std::string refused;
  if (!overLimit && !(connection.StoreMessageToFile(number, stored, prefix) && headers.LoadFromFile(stored))) {
    if (!RefusedForItsSize()) return fail();
    refused = GetLastErrorText();
  }
  bool tooLarge = overLimit || !refused.empty();
  if (tooLarge && !(connection.GetMessageHeaders(number, headers) && WriteHeaderFile(stored, prefix, headers)))
    return fail();
  WriteEventLog(LOG_INFO, "Receiving message \"%s\" from \"%s\" (%s).\n", headers.GetHeader("Subject").c_str(),
                headers.GetHeader("From").c_str(), uid.c_str());
  // Everything the message brings waits in the hold until its UID is recorded: a kill
  // anywhere in between neither loses it nor brings it twice.
  Engine::CHeldDownload held(download.account.AccountFolder);
  // Moved: a rename when the temporary folder shares the data folder's file system, else a
  // copy, which that file system may refuse for the message's size as well.
  if (!tooLarge && !held.HoldMessage(stored, Engine::HeldTarget::Inbox)) {
    if (!RefusedForItsSize()) return fail();
    refused = GetLastErrorText();
    tooLarge = true;
    if (!WriteHeaderFile(stored, prefix, headers)) return fail();
  }
  bool ok = true;
  if (tooLarge) {
    if (refused.empty())
      WriteEventLog(LOG_WARNING, "Message \"%s\" is in excess of %i kilobytes; ignoring the message.\n",
                    headers.GetHeader("Subject").c_str(), static_cast<int>(exceeded / 1024));
    else
      WriteEventLog(LOG_WARNING,
                    "Message %i \"%s\" (UID \"%s\") cannot be stored: %s It is handled as a message too large: "
                    "its sender gets the too-large reply, and it is not downloaded again.\n",
                    number, headers.GetHeader("Subject").c_str(), uid.c_str(), refused.c_str());
    // Known by its header block alone, which every answer is recorded by too; a block
    // without a Message-ID only by the text held for it, as a second too-large copy.
    MessageDigest digest{};
    if (!HeaderBlockDigest(headers, digest) && !DigestOfDownloadedFile(stored, digest)) return fail();
    bool answeredBefore = false;
    if (!TooLargeAnsweredBefore(download, owners, digest, answeredBefore)) return fail();
    if (!answeredBefore && !AllCanRecordTheReply(owners)) return fail();
    if (answeredBefore)
      WriteEventLog(LOG_INFO, "The message \"%s\" was handled as too large before; it gets no second reply.\n",
                    headers.GetHeader("Subject").c_str());
    ok = (answeredBefore || (SendTooLargeReply(headers, held.ReplyFolder(), download.account.LoginName) &&
                             held.HoldAnswers(owners, digest))) &&
         held.HoldMessage(stored, download.tooLargeTarget);
  }
  ::unlink(stored.c_str());
  // Recorded before anything leaves the hold; a record that fails leaves the message
  // held, and the next download of the account records and releases it. The answers leave
  // first: a reply that a record refuses stays in the hold.
  return ok && (connection.MarkMessageKnown(number) || !HasLastErrorText()) &&
         held.Release(download.inbox, download.trash, download.account.OutboxFolder,
                      [&download](const std::string& guid, const MessageDigest& digest) {
                        download.answered.Add(guid, {digest});
                      });
}

// The messages of the opened connection. A message that fails is named in the log and
// the others go on; when its failure broke the connection, a new one serves the messages
// after it. False when the account cannot go on (the last-error text is set); a stop
// request answers false through the caller's test.
bool DownloadMessages(const CAccountInfo& account, Engine::CPopMessageReceiver& connection, int count,
                      const CReadersNow& readers, std::chrono::system_clock::time_point stepStart) {
  AccountDownload download(account);
  if (!download.Open()) {
    if (IsLastErrorStorageFailure()) SetLastErrorText(OwnFilesFailed(account, "cannot begin"));
    return false;
  }
  // Messages whose owners are not those who read the folder now (OwedUids.h).
  OwedUids owed;
  try {
    owed = ReadOwedUids(account.AccountFolder);
  } catch (const CException& error) {
    // Without it, any message could go to the wrong autoresponders: the mailbox waits on
    // the server, and the clean-up counts the folder as knowing nothing meanwhile.
    SetLastErrorText("The list of messages that the inbox folder \"" + account.AccountFolder +
                     "\" owes to some of its autoresponders cannot be read: " + error.GetErrorMessage() +
                     " The mailbox's messages wait on the server until it can.");
    return false;
  }
  const auto keepOwed = [&account, &owed] {
    try {
      WriteOwedUids(account.AccountFolder, owed);
    } catch (const CException& error) {
      // Left on the list, a message is downloaded once more and stopped by the records;
      // the program's own file failed all the same, and the pass says so.
      WriteEventLog(LOG_ERROR, error.GetErrorMessage() + "\n");
      NotePassStepFailed();
    }
  };
  const auto settleOwed = [&owed, &keepOwed](const std::string& uid) {
    if (owed.erase(uid) != 0) keepOwed();
  };
  // A maildrop over the bound of one listing: the listing keeps only messages not yet
  // downloaded, so each pass takes the next of them.
  const bool narrowed = static_cast<size_t>(count) > CPopClient::ListingBound();
  if (narrowed) {
    WriteEventLog(LOG_WARNING,
                  "The mailbox on the POP3 server \"%s\" holds %i messages; a pass downloads at most %i new ones, "
                  "the others wait for the next passes.\n",
                  account.HostAddress.c_str(), count, static_cast<int>(CPopClient::ListingBound()));
    // Known messages still owed to some of the folder's autoresponders are listed too.
    // (A copy of their UIDs: the connection keeps its filter past this function.)
    std::set<std::string> owedUids;
    for (const auto& [uid, owners] : owed) owedUids.insert(uid);
    connection.ListOnlyNewMessages(
        [owedUids](const std::string& uid) { return owedUids.count(StoredUidlForm(uid)) != 0; });
  }

  // UIDs of the messages that failed in this pass: not tried again on a new connection.
  std::set<std::string> failed;
  std::string lastFailure;  // the reason of the last of them, for the summary
  int received = 0, attempted = 0;
  for (bool firstConnection = true;; firstConnection = false) {
    // Only what the UIDL listing holds can be downloaded: the count alone is a claim.
    std::vector<int> numbers;
    if (!connection.ListMessages(numbers)) return false;
    if (firstConnection) {
      // The server is reached, however much of its listing this download then takes: the
      // other accounts of the mailbox wait for this one (ServerReach.h).
      std::string why;
      if (!NoteServerListed(account.AccountFolder, stepStart, why)) NoteOfReachFailed(account, why);
      // A folder kept aside that this listing proves to be of the same mailbox gives the
      // account its answered messages, before anything is downloaded (KeptAside.h).
      AdoptKeptAsideFolders(account, *connection.GetUidListing(), readers);
      if (!narrowed && numbers.size() < static_cast<size_t>(count))
        WriteEventLog(LOG_WARNING, "The POP3 server lists no UID for %i of its %i messages; they are not downloaded.\n",
                      count - static_cast<int>(numbers.size()), count);
      WarnOfDuplicateUids(*connection.GetUidListing(), numbers);
    }
    // Stays as it is until the connection is made again.
    const std::map<int, std::string>& listing = *connection.GetUidListing();
    bool broken = false;
    for (int number : numbers) {
      if (IsStopRequested()) return false;
      const std::string& uid = listing.at(number);
      if (failed.count(uid) != 0) continue;
      // Those who read the mailbox now owe a new message; a known one only those it is
      // still owed to, and only while they read it here.
      std::vector<std::string> owners = account.ListGuids;
      const bool known = connection.IsMessageKnown(number);
      const auto found = owed.empty() ? owed.end() : owed.find(StoredUidlForm(uid));
      if (known && found == owed.end()) continue;
      const std::string owedKey = found == owed.end() ? std::string() : found->first;
      if (found != owed.end()) {
        std::erase_if(owners, [&found](const std::string& guid) { return found->second.count(ToLowerAscii(guid)) == 0; });
        if (owners.empty()) {
          // Nobody who reads the folder now owes it: known without a download.
          if (!known && !connection.MarkMessageKnown(number) && HasLastErrorText()) {
            failed.insert(uid);
            lastFailure = LastErrorOrUnknown();
            ++attempted;
            continue;
          }
          settleOwed(owedKey);
          continue;
        }
      }
      ++attempted;
      if (DownloadMessage(download, connection, number, uid, owners)) {
        if (!owedKey.empty()) settleOwed(owedKey);
        ++received;
        PostServerStatus(ServerStatus::MessageReceived, 0);
        continue;
      }
      // A stop cancels the server operation in hand: that is no failure of the message.
      if (IsStopRequested()) return false;
      if (IsLastErrorStorageFailure()) {
        // The program's own files failed (a full disk, say), not the message: every message
        // after it would fail alike, one line each, so the account's download ends here
        // with one line, and the messages stay on the server for the next pass.
        SetLastErrorText(OwnFilesFailed(account, "stops at message " + std::to_string(number)));
        return false;
      }
      lastFailure = LastErrorOrUnknown();
      WriteEventLog(LOG_ERROR, "Message %i (UID \"%s\") could not be downloaded: %s\n", number, uid.c_str(),
                    lastFailure.c_str());
      failed.insert(uid);
      if (!connection.IsConnected()) {
        broken = true;
        break;
      }
    }
    if (!broken) break;
    WriteEventLog(LOG_INFO, "Connecting to the POP3 server \"%s\" again for the messages after it.\n",
                  account.HostAddress.c_str());
    int again = 0;
    if (!connection.Open() || !connection.GetMessageCount(again)) return false;
  }

  // Every message the server listed is taken: a message this account did not take is of
  // another maildrop (ServerReach.h). One left behind, or a listing narrowed to a part of
  // the maildrop, says nothing of the rest.
  if (received == attempted && !narrowed) {
    std::string why;
    if (!NoteServerReached(account.AccountFolder, stepStart, why)) NoteOfReachFailed(account, why);
    // What the server no longer lists is owed no more.
    if (!owed.empty()) {
      std::set<std::string> listed;
      for (const auto& [number, uid] : *connection.GetUidListing()) listed.insert(StoredUidlForm(uid));
      const size_t before = owed.size();
      std::erase_if(owed, [&listed](const auto& entry) { return listed.count(entry.first) == 0; });
      if (owed.size() != before) keepOwed();
    }
  }
  if (received < attempted) {
    // The others are in; the pass still ends with errors, so the failure shows.
    NotePassStepFailed();
    WriteEventLog(LOG_INFO, "Failed to retrieve %i messages. Possible reason: %s\n", attempted - received,
                  lastFailure.c_str());
  } else if (received == 0) {
    WriteEventLog(LOG_INFO, "No new messages on the server.\n");
  } else {
    WriteEventLog(LOG_INFO, "Successfully retrieved %i messages.\n", received);
  }
  return true;
}

}  // namespace

namespace {

bool ReceiveAccount(const CAccountInfo& account, const CReadersNow& readers,
                    std::chrono::system_clock::time_point stepStart) {
  // A message that a killed pass downloaded is known before the listing; the hold uses
  // the identifier store of its own before the connection opens the store.
  if (!Engine::FinishHeldDownloads(account)) return false;
  Engine::CPopMessageReceiver connection;
  Engine::SetAccountConnection(account, connection);
  WriteEventLog(LOG_INFO, "Looking for new messages on the POP3 server \"%s\" used by following autoresponder(s): %s.\n",
                account.HostAddress.c_str(), account.ListNames.c_str());
  int count = 0;
  if (!connection.Open() || !connection.GetMessageCount(count)) return false;
  const bool downloaded = DownloadMessages(account, connection, count, readers, stepStart);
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
  return ReceiveFromServer(account, CReadersNow({account}), std::chrono::system_clock::now());
}

bool ReceiveFromServer(const CAccountInfo& account, const CReadersNow& readers,
                       std::chrono::system_clock::time_point stepStart) {
  return TryInvokeAt("ReceivePass", __LINE__, [&] {
    try {
      return ReceiveAccount(account, readers, stepStart);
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
  // Who reads which login now, for the folders kept aside that a download proves whose.
  const CReadersNow readers(accounts);
  // Every listing of the step is noted as of its start (ServerReach.h).
  const auto stepStart = std::chrono::system_clock::now();
  for (const CAccountInfo& account : accounts) {
    if (IsStopRequested()) return 0;
    if (account.IsActive == 0) continue;
    if (!ReceiveFromServer(account, readers, stepStart) && !IsStopRequested() && HasLastErrorText()) {
      WriteEventLog(LOG_ERROR, GetLastErrorText() + "\n");
      // The other accounts go on; the pass ends with errors, so the worker waits before
      // the next attempt.
      NotePassStepFailed();
    }
  }
  return IsStopRequested() ? 0 : 1;
}
