// Where a connection's committed rows live: the library's internal view of the database
// file, behind which the journal reads what it does not hold itself.
#pragma once

#include <string>
#include <vector>

#include "Components/vaultry/QueryRequest.h"
#include "Components/vaultry/RowId.h"
#include "Components/vaultry/SqlValue.h"

namespace vaultry {

// A column of a table: its name and its declared type ("" when none was declared).
struct Column {
  std::string name;
  std::string declaredType;
};

class DataSource {
 public:
  virtual ~DataSource() = default;

  // The column's value as text ("" for NULL); RowNotFoundError when the row is not there.
  virtual std::string GetValue(const QueryRequest& spec, const RowId& row,
                               const std::string& column) = 0;
  // The ids of the rows the query selects, in its order, all committed (isNew false).
  virtual std::vector<RowId> SelectIds(const QueryRequest& spec) = 0;
  // spec.table's columns, in table order.
  virtual std::vector<Column> GetColumns(const QueryRequest& spec) = 0;
  // Every column of the row with its value; RowNotFoundError when the row is not there.
  virtual RowValues GetRow(const QueryRequest& spec, const RowId& row) = 0;
  // For each selected row, in order: its id column and the given column with their values.
  virtual std::vector<RowValues> SelectIdsWithColumn(const QueryRequest& spec,
                                                     const std::string& column) = 0;
  virtual int Execute(const std::string& sql) = 0;
  virtual bool TableExists(const std::string& name) = 0;
  // Writes a committed journal database file into the data in one transaction, or not at all.
  virtual void MergeJournal(const std::string& journalPath) = 0;

 protected:
  DataSource() = default;
  DataSource(const DataSource&) = default;
  DataSource& operator=(const DataSource&) = default;
};

}  // namespace vaultry
