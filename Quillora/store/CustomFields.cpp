// Custom-field names and custom data fields (see CustomFields.h).
#include "Quillora/store/CustomFields.h"

#include <array>
#include <cstdio>

namespace {

// Keeps an autoresponder's field names in a table of one row, and its extra data fields in a table
// with a row for each. Opening the name table creates the missing row, which the name getters and
// setters then rely on. Methods call one another with the mutex already held, so it must let the
// same thread lock it again.
std::array<CSTableColumnDef, CMemberCustomFields::kFieldCount + 1> MakeNameColumns()
{
    std::array<CSTableColumnDef, CMemberCustomFields::kFieldCount + 1> columns{};
    for (int i = 0; i < CMemberCustomFields::kFieldCount; ++i)
        columns[static_cast<size_t>(i)] = {kColumnText, CMemberCustomFields::GetMaxFieldNameLength(), 0x1000, ""};
    // The names take entries 0 to 63; entry 64 ends the list, like the closing entry of
    // kCustomFieldColumns.
    columns[CMemberCustomFields::kFieldCount] = {0, 0, 0, nullptr};
    return columns;
}

// Built on first use, so a table opened during another unit's static set-up finds it made.
const CSTableColumnDef* NameColumns()
{
    // Being static, the array outlives the call, so the returned pointer stays valid.
    static const std::array<CSTableColumnDef, CMemberCustomFields::kFieldCount + 1> columns = MakeNameColumns();
    return columns.data();
}

const CSTableColumnDef kCustomFieldColumns[] = {
    {kColumnText, 64, 0x200, ""},
    {kColumnText, 4096, 0x200, ""},
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},   // HTML, only through SetHtml
    {kColumnText, 1, 0x700, "1", ColumnValueKind::Flag},  // fixed value, only through SetFixedValue
    {kColumnText, 1024, 0x700, ""},
    {kColumnText, 1024, 0x700, ""},
    {0, 0, 0, nullptr},
};

constexpr int kNamesRow = 0;

}  // namespace

// ---- CMemberCustomFields ----

CMemberCustomFields::CMemberCustomFields(const std::string& path, bool readOnly)
    : CSSArrayBase(path, NameColumns(), readOnly)
{
    EnsureDefaultNames();
}

const CSTableColumnDef* CMemberCustomFields::GetSchema()
{
    return NameColumns();
}

void CMemberCustomFields::EnsureDefaultNames()
{
    Platform::NamedMutexLock lock(m_mutex);
    if (GetCount() > 0)
        return;
    // The table is empty at this point, so the new row is row 0, the one SetFieldName writes to.
    const int row = AppendRecord();
    try {
        for (int i = 0; i < kFieldCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Field%d", i);
            SetFieldName(i, name);
        }
    } catch (...) {
        // A half-named row left behind would make the count nonzero, and the next opening would
        // skip the defaults.
        DropUnfinishedRecord(row);
        throw;
    }
}

std::string CMemberCustomFields::GetFieldName(int i)
{
    Platform::NamedMutexLock lock(m_mutex);
    // Choosing the row and reading from it are two steps; the lock keeps other holders from moving
    // the current row in between.
    m_table->SetCurrent(kNamesRow);
    // Columns count from 1: name 0 is in column 1, name 63 in column 64.
    return m_table->GetString(i + 1);
}

void CMemberCustomFields::SetFieldName(int i, const std::string& name)
{
    Platform::NamedMutexLock lock(m_mutex);
    m_table->SetCurrent(kNamesRow);
    WriteColumnText(*m_table.operator->(), i + 1, name);
}

std::vector<std::string> CMemberCustomFields::GetFieldNames()
{
    Platform::NamedMutexLock lock(m_mutex);
    std::vector<std::string> names;
    names.reserve(kFieldCount);
    for (int i = 0; i < kFieldCount; ++i)
        names.push_back(GetFieldName(i));
    return names;
}

void CMemberCustomFields::CopyFrom(CMemberCustomFields& other)
{
    Platform::NamedMutexLock lock(m_mutex);
    EnsureDefaultNames();
    for (int i = 0; i < kFieldCount; ++i)
        SetFieldName(i, other.GetFieldName(i));
}

// ---- CCustomFieldRecord, CCustomFields ----

const CSTableColumnDef* CCustomFieldRecord::GetColumns()
{
    return kCustomFieldColumns;
}

void CCustomFieldRecord::SetDefaults()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetName({});
    SetValue({});
    SetHtml(false);
    SetFixedValue(true);
    SetExpression({});
    SetFormat({});
}

void CCustomFieldRecord::CopyFrom(CCustomFieldRecord& other)
{
    Platform::NamedMutexLock lock(m_mutex);
    SetName(other.GetName());
    SetValue(other.GetValue());
    SetHtml(other.IsHtml());
    SetFixedValue(other.IsFixedValue());
    SetExpression(other.GetExpression());
    SetFormat(other.GetFormat());
}

void CCustomFields::CopyFrom(CCustomFields& other)
{
    Platform::NamedMutexLock lock(m_mutex);
    // The target is emptied before the source is read, so other must be a different table.
    RemoveAll();
    const int count = other.GetCount();
    for (int row = 0; row < count; ++row) {
        CCustomFieldRecord from = other.GetAt(row);
        if (from.IsDeleted())
            continue;
        // Copies are added one after another, so gaps close: with row 1 of 0 to 2 deleted, only
        // rows 0 and 2 are copied, in that order.
        GetAt(Add()).CopyFrom(from);
    }
}
