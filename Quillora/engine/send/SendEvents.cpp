// The record of delivered messages; see SendEvents.h.
#include "Quillora/engine/send/SendEvents.h"

#include <ctime>
#include <memory>

#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/MailingLists.h"

void CSendDaemonMessageHandler::OnMessageSent(const std::string& messageFile, const std::string&,
                                              const std::string& recipients) {
  try {
    RecordSentMessage(messageFile, recipients);
  } catch (...) {
    // The message went out; a missing activity entry must not make the daemon think
    // otherwise.
  }
}

// Leaves by exception when the file cannot be read or its origin is unknown; OnMessageSent
// swallows both.
void CSendDaemonMessageHandler::RecordSentMessage(const std::string& messageFile, const std::string& recipients) {
  // Held to the end, so the table cannot change between finding the autoresponder and adding its
  // entry. FindOriginList takes the same mutex again on this thread, so the mutex must allow
  // nested locking.
  Platform::NamedMutexLock lock(m_lists.GetMutex());
  CMimeHeader headers;
  if (!headers.LoadFromFile(messageFile)) ThrowVekException(GetLastErrorText());
  // This test has to come before FindOriginList, which would treat a missing origin as an error.
  if (GetOriginListId(headers).empty()) return;
  const std::string source = headers.GetHeader(kSourceHintHeader);
  CMailingList list = FindOriginList(headers);
  AddSentActivity(recipients, source, list);
}

std::string CSendDaemonMessageHandler::GetOriginListId(const CMimeHeader& headers) {
  return headers.GetHeader(kOriginListIdHeader);
}

CMailingList CSendDaemonMessageHandler::FindOriginList(const CMimeHeader& headers) {
  // Taken here too for direct callers: the index holds only while the table is unchanged.
  Platform::NamedMutexLock lock(m_lists.GetMutex());
  const int index = m_lists.FindByGuid(GetOriginListId(headers));
  // With three autoresponders, indexes 0 to 2 pass, while -1 or 3 raises the exception.
  if (index < 0 || index >= m_lists.GetCount()) ThrowVekException("Invalid message origin");
  return m_lists.GetAt(index);
}

void CSendDaemonMessageHandler::AddSentActivity(const std::string& recipients, const std::string& source,
                                                CMailingList& list) {
  // The log object is kept until the end of the function, while its new entry is filled in.
  std::unique_ptr<CActivityLog> log = list.GetActivityLog();
  CActivityRecord entry = log->GetAt(log->Add());
  // The recipients go in as one string, so a message to several addresses still makes a single
  // entry.
  entry.SetAddress(recipients);
  entry.SetSource(source);
  entry.SetTime(std::time(nullptr));
  entry.SetKind(ACTIVITY_MESSAGE_SENT);
}
