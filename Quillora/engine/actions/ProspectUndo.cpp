// Undo records of prospect changes; see ProspectUndo.h.
#include "Quillora/engine/actions/ProspectUndo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

namespace {

constexpr std::string_view kAdded = "added";
constexpr std::string_view kRemoved = "removed";
constexpr std::string_view kState = "state";
constexpr std::string_view kActivity = "activity";

thread_local CProspectUndoScope* t_scope = nullptr;
thread_local std::string t_path;

using Fields = std::vector<std::string>;

struct Entry {
  std::string kind;
  Fields fields;
};

std::string EntryText(std::string_view kind, const Fields& fields) {
  std::string text;
  text.append(kind).append(" ").append(std::to_string(fields.size())).append("\n");
  for (const std::string& field : fields) text.append(std::to_string(field.size())).append("\n").append(field).append("\n");
  return text;
}

// One write for the whole entry: a kill comes before it or after it, and a crash that
// cuts it short leaves an entry that the reader drops.
void Append(const std::string& path, const std::string& text) {
  CreateFolderTree(GetFolderPath(path));
  const std::string file = ToSystemPath(path);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!written) {
    PlatformErrorFromErrno(error);
    ThrowSaveFileError(path);
  }
}

void Note(std::string_view kind, const Fields& fields) {
  if (t_scope == nullptr) return;
  Append(t_path, EntryText(kind, fields));
}

// Reads "<digits>\n" at pos; false at the end or on anything else.
bool ReadNumberLine(std::string_view text, size_t& pos, size_t& number) {
  const size_t end = text.find('\n', pos);
  if (end == std::string_view::npos || end == pos || end - pos > 12) return false;
  number = 0;
  for (size_t i = pos; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + static_cast<size_t>(text[i] - '0');
  }
  pos = end + 1;
  return true;
}

// The whole entries of a record, in the order they were written.
std::vector<Entry> ReadEntries(std::string_view text) {
  std::vector<Entry> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t blank = text.find(' ', pos);
    const size_t lineEnd = text.find('\n', pos);
    if (blank == std::string_view::npos || lineEnd == std::string_view::npos || blank > lineEnd) break;
    Entry entry;
    entry.kind.assign(text.substr(pos, blank - pos));
    size_t count = 0;
    size_t at = blank + 1;
    if (!ReadNumberLine(text, at, count)) break;
    bool whole = true;
    for (size_t i = 0; i < count && whole; ++i) {
      size_t length = 0;
      whole = ReadNumberLine(text, at, length) && length < text.size() - at && text[at + length] == '\n';
      if (whole) {
        entry.fields.emplace_back(text.substr(at, length));
        at += length + 1;
      }
    }
    if (!whole) break;  // cut short: its change never happened
    entries.push_back(std::move(entry));
    pos = at;
  }
  return entries;
}

// The record's text; false when there is no record. One that cannot be read throws.
bool ReadRecord(const std::string& path, std::string& text) {
  if (Platform::ReadWholeFile(ToSystemPath(path), text)) return true;
  if (!PathExists(path)) return false;
  ThrowReadFileError(path);
}

// Every value of a prospect, in the order SetMemberFields reads them.
Fields MemberFields(CMember& member) {
  Fields fields;
  fields.push_back(member.GetEmail());
  fields.push_back(member.GetFirstName());
  fields.push_back(member.GetMiddleName());
  fields.push_back(member.GetLastName());
  fields.push_back(member.GetNotes());
  fields.push_back(member.IsInactive() ? "1" : "0");
  fields.push_back(member.GetLastFollowUpId());
  fields.push_back(member.GetString(kMemberLastFollowUpTimeColumn));
  for (int i = 0; i < kMemberCustomFieldCount; ++i) fields.push_back(member.GetCustomFieldValue(i));
  fields.push_back(member.GetSourceMessage());
  return fields;
}

constexpr size_t kMemberFieldCount = 8 + kMemberCustomFieldCount + 1;

void SetMemberFields(CMember& member, const Fields& fields, size_t first) {
  member.SetFirstName(fields[first + 1]);
  member.SetMiddleName(fields[first + 2]);
  member.SetLastName(fields[first + 3]);
  member.SetNotes(fields[first + 4]);
  member.SetInactive(fields[first + 5] == "1");
  member.SetLastFollowUpId(fields[first + 6]);
  member.SetString(kMemberLastFollowUpTimeColumn, fields[first + 7]);
  for (int i = 0; i < kMemberCustomFieldCount; ++i)
    member.SetCustomFieldValue(i, fields[first + 8 + static_cast<size_t>(i)]);
  member.SetSourceMessage(fields[first + 8 + kMemberCustomFieldCount]);
}

// The state the entry's change found, set again. Fields: the autoresponder's GUID first.
void TakeBack(const Entry& entry, CMailingList& list) {
  const Fields& f = entry.fields;
  if (entry.kind == kActivity) {
    if (f.size() != 6) return;
    std::unique_ptr<CActivityLog> log = list.GetActivityLog();
    Platform::NamedMutexLock table(log->GetMutex());
    // The row went right behind the rows counted then, counted and appended under one hold
    // of the table mutex; the log is only appended to. A kill may have cut its values
    // short: each is the one written or still the empty default.
    const int row = std::atoi(f[5].c_str());
    if (row < 0 || row >= log->GetCount()) return;
    CActivityRecord record = log->GetAt(row);
    const auto writtenOrEmpty = [](const std::string& value, const std::string& written, const char* empty) {
      return value == written || value == empty;
    };
    if (!record.IsDeleted() && writtenOrEmpty(record.GetAddress(), f[1], "") &&
        writtenOrEmpty(std::to_string(record.GetTime()), f[2], "0") && writtenOrEmpty(record.GetSource(), f[3], "") &&
        writtenOrEmpty(std::to_string(record.GetKind()), f[4], "0"))
      record.Delete();
    return;
  }
  if (f.size() < 2) return;
  std::unique_ptr<CMembers> members = list.GetMembers();
  Platform::NamedMutexLock table(list.GetMutex());
  const int record = members->FindByEmail(f[1]);
  if (entry.kind == kAdded) {
    if (record >= 0) members->Delete(record);
  } else if (entry.kind == kState) {
    if (record >= 0 && f.size() == 3) members->GetAt(record).SetInactive(f[2] == "1");
  } else if (entry.kind == kRemoved && f.size() == 1 + kMemberFieldCount) {
    if (record >= 0) {
      CMember member = members->GetAt(record);
      SetMemberFields(member, f, 1);
    } else {
      members->Add([&](CMember& member) {
        member.SetEmail(f[1]);
        SetMemberFields(member, f, 1);
      });
    }
  }
}

}  // namespace

CProspectUndoScope::CProspectUndoScope(std::string path) : m_path(std::move(path)), m_outer(t_scope) {
  t_scope = this;
  t_path = m_path;
}

CProspectUndoScope::~CProspectUndoScope() {
  t_scope = m_outer;
  t_path = m_outer != nullptr ? m_outer->m_path : std::string();
}

void NoteProspectAdded(CMailingList& list, const std::string& email) { Note(kAdded, {list.GetGuid(), email}); }

void NoteProspectRemoved(CMailingList& list, CMember& member) {
  if (t_scope == nullptr) return;
  Fields fields{list.GetGuid()};
  for (std::string& field : MemberFields(member)) fields.push_back(std::move(field));
  Note(kRemoved, fields);
}

void NoteProspectState(CMailingList& list, const std::string& email, bool wasInactive) {
  Note(kState, {list.GetGuid(), email, wasInactive ? "1" : "0"});
}

void NoteActivityRow(CMailingList& list, const std::string& email, int64_t time, const std::string& source, int kind,
                     int rowsBefore) {
  Note(kActivity, {list.GetGuid(), email, std::to_string(time), source, std::to_string(kind),
                   std::to_string(rowsBefore)});
}

void CollectRecordedProspects(const std::string& path, CProspectSet& prospects) {
  std::string text;
  if (!ReadRecord(path, text)) return;
  // Every kind of entry holds the autoresponder's GUID and then the address.
  for (const Entry& entry : ReadEntries(text))
    if (entry.fields.size() >= 2) prospects.Add(entry.fields[0], entry.fields[1]);
}

bool TakeBackProspectChanges(const std::string& path) {
  std::string text;
  if (!ReadRecord(path, text)) return true;
  const std::vector<Entry> entries = ReadEntries(text);
  if (!entries.empty()) {
    // As every prospect change: the window's editing first, then the tables.
    CSafeMutex changeMutex(kProspectChangeMutexName);
    Platform::NamedMutexLock change(changeMutex, false);
    if (!LockProspectChanges(change, kAddProspectWait)) return false;
    CMailingLists& lists = GetMailingLists();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (entry->fields.empty()) continue;
      const int row = lists.FindByGuid(entry->fields[0]);
      if (row < 0) continue;  // the autoresponder is gone, and its prospects with it
      CMailingList list = lists.GetAt(row);
      TakeBack(*entry, list);
    }
  }
  if (::unlink(ToSystemPath(path).c_str()) != 0 && errno != ENOENT) {
    PlatformErrorFromErrno(errno);
    ThrowSaveFileError(path);
  }
  return true;
}
