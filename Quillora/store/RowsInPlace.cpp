// Saving a list into a table in place (see RowsInPlace.h).
#include "Quillora/store/RowsInPlace.h"

#include "Quillora/store/StoreServices.h"

// Overwrites the rows that exist, then appends or deletes the difference, all under one hold of
// the table's lock.
void SaveRowsInPlace(CSSArrayBase& table, int count, const std::function<int()>& append,
                     const std::function<void(int row, int item)>& writeRow)
{
    Platform::NamedMutexLock lock(table.GetMutex());
    table.Pack();
    // Counted after packing, so no deleted row is included; with 2 rows, item 2 is the first
    // appended.
    const int rows = table.GetCount();
    for (int item = 0; item < count; ++item) {
        StorePump();
        writeRow(item < rows ? item : append(), item);
    }
    if (rows <= count)
        return;
    CSTable& file = table.GetTable();
    for (int row = count; row < rows; ++row) {
        StorePump();
        file.SetCurrent(row);
        file.MarkDeleted();
    }
    table.Pack();
}
