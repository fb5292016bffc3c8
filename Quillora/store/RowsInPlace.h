// The row walks that the rules, their lists and parse fields and the follow-ups share:
// saving an ordered list of items into a typed table in place (a save never empties the
// table first), reading the live rows in order, and replacing a table's rows, companion
// files included, by copies of another's.
#pragma once

#include "Quillora/store/StoreServices.h"
#include "Quillora/store/TypedTable.h"

#include <functional>

// Under the table lock: pack the table; write item i into row i, appending a row (through
// append, which answers its index) where the table has none; delete the rows beyond count;
// pack again. The message pump runs once per row. Afterwards the table holds exactly count
// live rows and no deleted ones; a failure part-way leaves every row readable.
void SaveRowsInPlace(CSSArrayBase& table, int count, const std::function<int()>& append,
                     const std::function<void(int row, int item)>& writeRow);

// Calls fn(record) for every live row in row order, under the table lock; the message pump
// runs once per row.
template <class TTable, class TFn>
void ForEachLiveRow(TTable& table, TFn&& fn)
{
    Platform::NamedMutexLock lock(table.GetMutex());
    const int count = table.GetCount();
    for (int row = 0; row < count; ++row) {
        StorePump();
        auto record = table.GetAt(row);
        if (!record.IsDeleted())
            fn(record);
    }
}

// Deletes every row with its companion files (the record's Delete), then empties the
// table, whose file leaves the disk when the table is released.
template <class TTable>
void DeleteEveryRow(TTable& table)
{
    Platform::NamedMutexLock lock(table.GetMutex());
    const int count = table.GetCount();
    for (int row = 0; row < count; ++row)
        table.GetAt(row).Delete();
    table.RemoveAll();
}

// DeleteEveryRow, then a new row (with its defaults) for each live row of the source in
// order, made a copy of it by the record's CopyFrom.
template <class TTable>
void ReplaceRowsByCopies(TTable& target, TTable& source)
{
    Platform::NamedMutexLock lock(target.GetMutex());
    DeleteEveryRow(target);
    ForEachLiveRow(source, [&target](auto& from) { target.GetAt(target.Add()).CopyFrom(from); });
}
