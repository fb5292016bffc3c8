// The download of one message as a step that a killed process never leaves half done.
//
// What a downloaded message brings in (its own file for the inbox or the trash, and for a
// message over the size limit the too-large reply for the outbox) first waits in the
// account's ".Receiving" folder under one key, the message's own file last: it arrives in
// one rename, and its first line names the UID (DownloadPrefix.h). From then on the
// download has happened. Its UID is recorded next, and only then do the files leave for
// their folders, the message's own file last again.
//
// The next download of the account starts by finishing every message whose own file is
// there (its UID recorded if the kill came before that, its files moved on) and by removing
// what other messages left, which were not downloaded yet and come again. So a message is
// never downloaded twice, and none is lost: no inbox copy and no too-large reply twice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Quillora/engine/answering/PendingAnswers.h"

struct CAccountInfo;

namespace SendDaemon {
class CBatchFolder;
}

namespace Engine {

// Where the message's own file goes once its UID is recorded; Nowhere when the file only
// carried the UID (a too-large message that stays on the server).
enum class HeldTarget { Inbox, Trash, Nowhere };

class CHeldDownload {
 public:
  explicit CHeldDownload(const std::string& accountFolder);
  // Whatever was held and not released goes, unless the message's own file arrived: that
  // is for the next download to finish.
  ~CHeldDownload();
  CHeldDownload(const CHeldDownload&) = delete;
  CHeldDownload& operator=(const CHeldDownload&) = delete;

  // The queue folder where the too-large reply waits.
  std::string ReplyFolder() const;
  // The autoresponders that the too-large reply answers for, and the message's digest
  // (PendingAnswers.h): held beside the reply, and added to their records before the reply
  // leaves the hold, so that it never leaves unrecorded. False with the last-error text.
  bool HoldAnswers(const std::vector<std::string>& guids, const MessageDigest& digest);
  // Moves the message's file in (a rename, or across file systems a copy that arrives in
  // one rename); false with the last-error text set.
  bool HoldMessage(const std::string& file, HeldTarget target);
  // After the UID is recorded: the held answers to their records (through record, else
  // AppendAnswered), the reply to the outbox folder, then the message's file to its folder.
  // False with the last-error text set; what stayed is finished next time.
  bool Release(SendDaemon::CBatchFolder& inbox, SendDaemon::CBatchFolder& trash, const std::string& outboxFolder,
               const RecordAnswer& record = {});

 private:
  friend bool FinishHeldDownloads(const CAccountInfo& account);

  std::string m_folder;
  std::string m_key;
  std::string m_message;  // the held file of the message, "" until it arrived
  HeldTarget m_target = HeldTarget::Nowhere;
  bool m_released = false;
};

// Finishes what a killed download of the account left (see above). False with the
// last-error text set when something of it stays: the account must then not be
// downloaded, so that no message comes a second time.
bool FinishHeldDownloads(const CAccountInfo& account);

}  // namespace Engine
