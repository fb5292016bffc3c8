// CSendDaemonMessageHandler: told by the send daemon of every delivered message, it
// appends a "message sent" entry (kind 4) to the activity log of the autoresponder the
// message was sent for. The message file names that autoresponder ("X-Vek-Origin-List-Id",
// its GUID) and what produced the message ("X-Vek-Source-Hint", the entry's source); a
// message without an origin leaves no entry.
//
// Lock order: OnMessageSent runs on a sender thread with the daemon's lock already held,
// and inside it the handler locks the autoresponders' table mutex. Whoever holds the table
// mutex must therefore never wait for the daemon's lock (read its sent counter, say) while
// holding it.
#pragma once

#include <string>

#include "Quillora/Shared/SendDaemon/SendDaemon.h"

class CMailingList;
class CMailingLists;
class CMimeHeader;

class CSendDaemonMessageHandler : public SendDaemon::ISendDaemon_SendMessageEvents {
 public:
  // The table is not owned; it must outlive every call.
  explicit CSendDaemonMessageHandler(CMailingLists& lists) : m_lists(lists) {}

  // Never lets an exception out: a message that cannot be recorded still counts as sent.
  void OnMessageSent(const std::string& messageFile, const std::string& senderAddress,
                     const std::string& recipients) override;
  // The work of OnMessageSent; failures raise CVekException.
  void RecordSentMessage(const std::string& messageFile, const std::string& recipients);

  // The value of "X-Vek-Origin-List-Id", "" when absent.
  static std::string GetOriginListId(const CMimeHeader& headers);
  // The live autoresponder with that GUID; CVekException "Invalid message origin" when none.
  CMailingList FindOriginList(const CMimeHeader& headers);
  // The entry: the recipients as the daemon passed them, the source, the current time, kind 4.
  static void AddSentActivity(const std::string& recipients, const std::string& source, CMailingList& list);

 private:
  CMailingLists& m_lists;
};
