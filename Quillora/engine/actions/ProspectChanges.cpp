// Prospect changes from received mail; see ProspectChanges.h.
#include "Quillora/engine/actions/ProspectChanges.h"

#include <ctime>
#include <memory>
#include <vector>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/engine/actions/ActionStrings.h"
#include "Quillora/engine/actions/ProspectUndo.h"
#include "Quillora/engine/outgoing/SenderAddress.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"

namespace {

// Copies into a new prospect every custom field whose name is also a data field with a
// value; a rule's parse fields are what usually fill those from the message.
void SetCustomValuesFromDataFields(CMailingList& list, CMember& member) {
  const std::vector<std::string> names = list.GetMemberCustomFields()->GetFieldNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    const std::string value = GetDataField(names[i]);
    if (!value.empty()) member.SetCustomFieldValue(static_cast<int>(i), value);
  }
}

// How many CProspectWaitMemory objects live on the thread, and whether a wait of the
// outermost one's time timed out.
thread_local int t_waitMemories = 0;
thread_local bool t_waitTimedOut = false;

}  // namespace

CProspectWaitMemory::CProspectWaitMemory() {
  if (t_waitMemories++ == 0) t_waitTimedOut = false;
}

CProspectWaitMemory::~CProspectWaitMemory() { --t_waitMemories; }

bool LockProspectChanges(Platform::NamedMutexLock& lock, std::chrono::milliseconds wait) {
  const bool knownHeld = t_waitMemories > 0 && t_waitTimedOut;
  if (lock.Lock(knownHeld ? std::chrono::milliseconds(0) : wait)) return true;
  if (t_waitMemories > 0) t_waitTimedOut = true;
  return false;
}

bool AddSenderAsProspect(CMailingList& list, const CMimeMessage& message, CSafeMutex& changeMutex) {
  const std::string email = GetSenderEmail(message);
  const std::string name = GetSenderName(message);

  Platform::NamedMutexLock change(changeMutex, false);
  if (!LockProspectChanges(change, kAddProspectWait)) return false;
  // Also when the sender is a prospect already: the rule's addition is done either way.
  WriteEventLogFromResource(LOG_INFO, IDS_ADDING_PROSPECT, email.c_str());
  Platform::NamedMutexLock table(list.GetMutex());
  std::unique_ptr<CMembers> members = list.GetMembers();
  if (members->Exists(email)) return true;
  NoteProspectAdded(list, email);
  // The address is too long for its column: the store has logged it, there is nothing to add.
  const int record = members->Add(email, name);
  if (record < 0) return true;
  CMember member = members->GetAt(record);
  // Follow-ups count from the moment the prospect joined.
  member.SetLastFollowUpTime(std::time(nullptr));
  SetCustomValuesFromDataFields(list, member);
  member.SetSourceMessage(message.GetHeaderText());
  return true;
}

bool RemoveProspect(const std::string& email, const std::string& source, CMailingList& list) {
  CSafeMutex changeMutex(kProspectChangeMutexName);
  Platform::NamedMutexLock change(changeMutex, false);
  if (!LockProspectChanges(change, kRemoveProspectWait)) return false;
  std::unique_ptr<CMembers> members = list.GetMembers();
  // Look-up and delete under one lock, so nobody can move the record in between.
  Platform::NamedMutexLock table(list.GetMutex());
  const int record = members->FindByEmail(email);
  if (record < 0) return true;
  CMember member = members->GetAt(record);
  NoteProspectRemoved(list, member);
  members->Delete(record);
  AppendActivity(list, email, source, ACTIVITY_PROCESSING_REMOVED);
  return true;
}

void SetProspectState(CMailingList& list, CMembers& members, const std::string& email, int state) {
  const int record = members.FindByEmail(email);
  if (record < 0) return;
  CMember member = members.GetAt(record);
  if (member.IsDeleted()) return;
  const bool inactive = state == 1;
  WriteEventLog(LOG_DEBUG, inactive ? "Marking %s as inactive.\n" : "Marking %s as active.\n", email.c_str());
  NoteProspectState(list, email, member.IsInactive());
  member.SetInactive(inactive);
}

void AppendActivity(CMailingList& list, const std::string& email, const std::string& source, int kind) {
  std::unique_ptr<CActivityLog> log = list.GetActivityLog();
  // The count and the row as one, so that an undo record knows where the row went.
  Platform::NamedMutexLock table(log->GetMutex());
  const int64_t now = std::time(nullptr);
  NoteActivityRow(list, email, now, source, kind, log->GetCount());
  CActivityRecord row = log->GetAt(log->Add());
  row.SetAddress(email);
  row.SetTime(now);
  row.SetSource(source);
  row.SetKind(kind);
}
