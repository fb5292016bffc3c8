// The prospect table and its e-mail index (see Members.h).
#include "Quillora/store/Members.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/TextCut.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/StoredTime.h"

#include <array>

namespace {

constexpr int kMemberColumnCount = 73;

// Columns 1-8 are fixed texts; the 64 custom values and the source message are memos. The
// inactive flag (6) is written only through SetInactive, the time (8) only as
// FormatStoredTime writes it; CopyFrom and the undo of a prospect change copy them from
// the same column.
std::array<CSTableColumnDef, kMemberColumnCount + 1> MakeMemberColumns()
{
    std::array<CSTableColumnDef, kMemberColumnCount + 1> columns{};
    columns[0] = {kColumnText, 128, 0x200, ""};
    columns[1] = {kColumnText, 30, 0x200, ""};
    columns[2] = {kColumnText, 30, 0x200, ""};
    columns[3] = {kColumnText, 30, 0x200, ""};
    columns[4] = {kColumnText, 512, 0x200, ""};
    columns[5] = {kColumnText, 4, 0x200, "", ColumnValueKind::Flag};
    columns[6] = {kColumnText, 40, 0x400, ""};
    columns[7] = {kColumnText, 40, 0x400, "", ColumnValueKind::Decimal};
    for (int i = 0; i < kMemberCustomFieldCount; ++i)
        columns[static_cast<size_t>(kMemberFirstCustomColumn - 1 + i)] = {kColumnMemo, 4, 0x1000, ""};
    columns[kMemberSourceMessageColumn - 1] = {kColumnMemo, 4, 0x2000, ""};
    columns[kMemberColumnCount] = {0, 0, 0, nullptr};
    return columns;
}

// Built on first use, so a table opened during another unit's static set-up finds it made.
const std::array<CSTableColumnDef, kMemberColumnCount + 1>& MemberColumns()
{
    static const std::array<CSTableColumnDef, kMemberColumnCount + 1> columns = MakeMemberColumns();
    return columns;
}

int ColumnWidth(int column)
{
    return MemberColumns()[static_cast<size_t>(column - 1)].size;
}

bool Contains(const std::string& text, const std::string& pattern)
{
    return FindNoCase(text, pattern) >= 0;
}

}  // namespace

const CSTableColumnDef* CMember::GetColumns()
{
    return MemberColumns().data();
}

bool CMember::IsStorableEmail(const std::string& email)
{
    const int width = GetMaxEmailLength();
    if (email.size() <= static_cast<size_t>(width))
        return true;
    // The address is outside input (a sender's): only a bounded piece of it is logged.
    WriteEventLog(LOG_WARNING, "The address \"" + std::string(CutToWholeCharacters(email, static_cast<size_t>(width))) +
                                   "...\" is longer than " + std::to_string(width) +
                                   " characters and is not stored as a prospect's address.");
    return false;
}

bool CMember::SetEmail(const std::string& email)
{
    if (!IsStorableEmail(email))
        return false;
    SetKey(kMemberEmailColumn, email);
    return true;
}

int64_t CMember::GetLastFollowUpTime()
{
    return ParseStoredTime(GetString(kMemberLastFollowUpTimeColumn));
}

void CMember::SetLastFollowUpTime(int64_t seconds)
{
    SetString(kMemberLastFollowUpTimeColumn, FormatStoredTime(seconds));
}

std::string CMember::GetFullName()
{
    Platform::NamedMutexLock lock(m_mutex);
    return JoinFullName(GetFirstName(), GetMiddleName(), GetLastName());
}

void CMember::SetDefaults()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetEmail(kNewMemberEmail);
    SetFirstName({});
    SetMiddleName({});
    SetLastName({});
    SetNotes({});
    SetInactive(false);
    SetLastFollowUpId({});
    SetLastFollowUpTime(0);
}

void CMember::FindDuplicates(std::vector<int>& records)
{
    Platform::NamedMutexLock lock(m_mutex);
    std::vector<int> found;
    m_index->FindAll(GetEmail(), found);
    bool ownSkipped = false;
    for (int record : found) {
        if (record == m_record && !ownSkipped) {
            ownSkipped = true;
            continue;
        }
        records.push_back(record);
    }
}

void CMember::CopyFrom(CMember& other)
{
    SetEmail(other.GetEmail());
    for (int column = kMemberFirstNameColumn; column <= kMemberLastFollowUpTimeColumn; ++column)
        SetString(column, other.GetString(column));
    for (int i = 0; i < kMemberCustomFieldCount; ++i)
        SetCustomFieldValue(i, other.GetCustomFieldValue(i));
}

bool CMember::ContainsText(const std::string& text)
{
    Platform::NamedMutexLock lock(m_mutex);
    for (int column = kMemberEmailColumn; column <= kMemberNotesColumn; ++column)
        if (Contains(GetString(column), text))
            return true;
    for (int i = 0; i < kMemberCustomFieldCount; ++i)
        if (Contains(GetCustomFieldValue(i), text))
            return true;
    return false;
}

int CMember::GetMaxEmailLength()
{
    return ColumnWidth(kMemberEmailColumn);
}

int CMember::GetMaxFirstNameLength()
{
    return ColumnWidth(kMemberFirstNameColumn);
}

int CMember::GetMaxMiddleNameLength()
{
    return ColumnWidth(kMemberMiddleNameColumn);
}

int CMember::GetMaxLastNameLength()
{
    return ColumnWidth(kMemberLastNameColumn);
}

int CMember::GetMaxNotesLength()
{
    return ColumnWidth(kMemberNotesColumn);
}

// ---- CMembers ----

int CMembers::Add(const std::string& email, const std::string& fullName)
{
    Platform::NamedMutexLock lock(m_mutex);
    if (!CMember::IsStorableEmail(email))
        return -1;
    std::string first, middle, last;
    SplitFullName(fullName, first, middle, last);
    // Filled while the row is still in memory: one write, one index entry.
    return Add([&](CMember& member) {
        member.SetEmail(email);
        member.SetFirstName(first);
        member.SetMiddleName(middle);
        member.SetLastName(last);
    });
}

bool CMembers::Find(const std::string& text, std::vector<int>& records, bool anywhere)
{
    Platform::NamedMutexLock lock(m_mutex);
    const size_t before = records.size();
    if (!anywhere) {
        m_index->FindAll(text, records);
    } else {
        const int count = GetCount();
        for (int record = 0; record < count; ++record) {
            CMember member = GetAt(record);
            if (!member.IsDeleted() && member.ContainsText(text))
                records.push_back(record);
        }
    }
    return records.size() > before;
}

int CMembers::FindByEmail(const std::string& email)
{
    Platform::NamedMutexLock lock(m_mutex);
    std::vector<int> records;
    m_index->FindAll(email, records);
    return records.empty() ? -1 : records.front();
}

int CMembers::Pack()
{
    Platform::NamedMutexLock lock(m_mutex);
    const int removed = m_table->Pack();
    // Packing renumbers every record behind a removed one.
    m_index->Rebuild();
    return removed;
}

void CMembers::RemoveAll()
{
    Platform::NamedMutexLock lock(m_mutex);
    CSSArrayBase::RemoveAll();
    try {
        m_index->RemoveFile();
    } catch (...) {
        // An index file that stays is found wrong and rebuilt at its next use.
    }
}

void CMembers::CopyFrom(CMembers& source)
{
    Platform::NamedMutexLock lock(m_mutex);
    RemoveAll();
    // One in-memory index for the whole copy, written back once at the end.
    m_index->CreateInMem();
    CMemoryIndexRef<CMembersByEmail> inMemory(m_index);
    const int count = source.GetCount();
    for (int record = 0; record < count; ++record) {
        CMember from = source.GetAt(record);
        if (from.IsDeleted())
            continue;
        Add([&](CMember& to) { to.CopyFrom(from); });
    }
}

