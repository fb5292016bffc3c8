// A row set: the identities a query found, fixed when it ran and changed only by its own
// AddRow and DeleteRow, with access to each row and a search by condition.
#pragma once

#include <cstdint>
#include <string>

#include "Components/vaultry/Export.h"

namespace vaultry {

class Row;

class VAULTRY_API RowSet {
 public:
  // The result of Find when no row of the set matches.
  static const std::int32_t NotFound;

  RowSet();
  RowSet(const RowSet&);
  RowSet& operator=(const RowSet&);
  virtual ~RowSet();

  virtual int GetCount() = 0;
  // A new row (owned by the caller) for the identity at index 0 .. GetCount() - 1.
  virtual Row* GetRow(int index) = 0;
  // Adds a row in the journal, appends it to the set and returns a new row object for it.
  virtual Row* AddRow() = 0;
  // Deletes the row through the journal and takes it out of the set; later rows move down.
  virtual void DeleteRow(int index) = 0;
  // The index in this set of the first row that the SQL condition finds in the table, or
  // NotFound; only that first row is looked for.
  virtual int Find(const std::string& condition) = 0;
};

}  // namespace vaultry
