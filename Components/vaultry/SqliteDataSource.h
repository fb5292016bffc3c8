// The data source over an SQLite database file: reads of committed rows, the caller's own
// statements, and the merge of a committed journal into the file in one transaction.
//
// Table and column names and the WHERE text go into statements as the caller gave them;
// ids and values are bound. A merge either writes the whole journal or leaves the file as
// it was, and the journal file is attached only while it runs.
#pragma once

#include "Components/vaultry/DataSource.h"
#include "Components/vaultry/SqliteDatabase.h"

namespace vaultry {

class SqliteDataSource final : public DataSource {
 public:
  // Opens (SQLite creates when missing) the database file; SqliteError when it cannot.
  explicit SqliteDataSource(const std::string& path);

  std::string GetValue(const QueryRequest& spec, const RowId& row, const std::string& column) override;
  std::vector<RowId> SelectIds(const QueryRequest& spec) override;
  std::vector<Column> GetColumns(const QueryRequest& spec) override;
  RowValues GetRow(const QueryRequest& spec, const RowId& row) override;
  std::vector<RowValues> SelectIdsWithColumn(const QueryRequest& spec,
                                             const std::string& column) override;
  int Execute(const std::string& sql) override;
  bool TableExists(const std::string& name) override;
  void MergeJournal(const std::string& journalPath) override;

 private:
  void MergeTables();
  void MergeTable(const std::string& table);

  SqliteDatabase database_;
};

}  // namespace vaultry
