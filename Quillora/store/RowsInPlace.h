// Saving an ordered list of items into a typed table in place, so that a save never
// empties the table first: the rules' lists and parse fields are written this way.
#pragma once

#include "Quillora/store/TypedTable.h"

#include <functional>

// Under the table lock: pack the table; write item i into row i, appending a row (through
// append, which answers its index) where the table has none; delete the rows beyond count;
// pack again. The message pump runs once per row. Afterwards the table holds exactly count
// live rows and no deleted ones; a failure part-way leaves every row readable.
void SaveRowsInPlace(CSSArrayBase& table, int count, const std::function<int()>& append,
                     const std::function<void(int row, int item)>& writeRow);
