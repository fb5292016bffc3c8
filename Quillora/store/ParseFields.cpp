// Parse fields of rules (see ParseFields.h).
#include "Quillora/store/ParseFields.h"

#include "Quillora/store/RowsInPlace.h"

namespace {

// Moves parse fields between memory and their table: one field is read from or written to a row
// column by column, and a list is saved over the existing rows or rebuilt from the live ones. The
// positions in the enum count the entries of the column table from 1, so the two must change
// together. The list methods hold the table's lock while the row walks take it again, so it has to
// be one that a thread can re-enter.
enum : int {
    kNameColumn = 1,
    kSourceColumn = 2,
    kExpressionColumn = 3,
    kFormatColumn = 4,
    kTrimColumn = 5,
    kDefaultColumn = 6,
};

// The order fixes the positions, the name first and the default value sixth; the zero entry ends
// the list.
const CSTableColumnDef kParseFieldColumns[] = {
    {kColumnText, 64, 0x700, ""},
    {kColumnText, 1, 0x700, "", ColumnValueKind::Decimal},  // source, only through StoreTo's SetInt
    {kColumnText, 1024, 0x700, ""},
    {kColumnText, 1024, 0x700, ""},
    {kColumnText, 1, 0x700, "", ColumnValueKind::Flag},  // trim, stored 0 or 1 by StoreTo
    {kColumnText, 1024, 0x1500, ""},
    {0, 0, 0, nullptr},
};

}  // namespace

void CParseField::LoadFrom(CParseFieldRecord& row)
{
    Platform::NamedMutexLock lock(row.GetMutex());
    Name = row.GetString(kNameColumn);
    Source = row.GetInt(kSourceColumn);
    Expression = row.GetString(kExpressionColumn);
    Format = row.GetString(kFormatColumn);
    DefaultValue = row.GetString(kDefaultColumn);
    TrimWhitespace = row.GetInt(kTrimColumn);
}

void CParseField::StoreTo(CParseFieldRecord& row) const
{
    Platform::NamedMutexLock lock(row.GetMutex());
    row.SetString(kNameColumn, Name);
    row.SetInt(kSourceColumn, Source);
    row.SetString(kExpressionColumn, Expression);
    row.SetString(kFormatColumn, Format);
    row.SetString(kDefaultColumn, DefaultValue);
    // Any nonzero value is stored as 1, so a field holding 5 reads back as 1.
    row.SetInt(kTrimColumn, TrimWhitespace != 0 ? 1 : 0);
}

const CSTableColumnDef* CParseFieldRecord::GetColumns()
{
    return kParseFieldColumns;
}

void CParseFieldRecord::Reset()
{
    Platform::NamedMutexLock lock(m_mutex);
    // The blanks come from CParseField's own initialisers.
    CParseField().StoreTo(*this);
}

void CParseFieldList::SaveTo(CParseFields& table) const
{
    // With two fields and three rows, rows 0 and 1 are rewritten and row 2 is deleted.
    SaveRowsInPlace(
        table, static_cast<int>(size()), [&table] { return table.Add(); },
        [&](int row, int item) {
            CParseFieldRecord record = table.GetAt(row);
            (*this)[static_cast<size_t>(item)].StoreTo(record);
        });
}

void CParseFieldList::LoadFrom(CParseFields& table)
{
    Platform::NamedMutexLock lock(table.GetMutex());
    clear();
    ForEachLiveRow(table, [this](CParseFieldRecord& record) {
        CParseField field;
        field.LoadFrom(record);
        push_back(std::move(field));
    });
}
