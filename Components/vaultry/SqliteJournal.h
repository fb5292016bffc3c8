// The change journal of an open connection: pending changes in a private SQLite database.
//
// The journal database sits in a private temporary file, and one immediate transaction
// stays open on it until the caller commits. A read is answered from the journal when it
// holds the row and from the data source otherwise; new rows get provisional ids (above
// every id in the journal's copy of their table and never given twice by the connection,
// told apart from committed ids by their flag); deleting a committed row lists its id.
// Queries judge a committed row that the journal holds a changed copy of by that copy.
// Commit merges everything into the database file in one step. When the merge fails the
// file is unchanged and the journal is opened again as it was, so a later Commit can try
// again; should even that fail, operations that need the journal database fail with
// AccessError until the connection is opened again. SQLite failures are SqliteError;
// failures of temporary files are std::filesystem::filesystem_error.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Components/vaultry/DataSource.h"
#include "Components/vaultry/Journal.h"
#include "Components/vaultry/ProvisionalIds.h"
#include "Components/vaultry/SqliteDatabase.h"

namespace vaultry {

class SqliteJournal final : public Journal {
 public:
  // Begins a journal over the data source; both it and the connection's provisional ids
  // must outlive the journal.
  SqliteJournal(DataSource& dataSource, ProvisionalIds& provisionalIds);
  // Drops every pending change and deletes the journal's file; failures are ignored.
  ~SqliteJournal() override;

  RowId NewRow(const QueryRequest& spec) override;
  void DeleteRow(const QueryRequest& spec, const RowId& row) override;
  bool Contains(const QueryRequest& spec, const RowId& row) override;
  std::string GetValue(const QueryRequest& spec, const RowId& row, const std::string& column) override;
  void SetValue(const QueryRequest& spec, const RowId& row, const std::string& column,
                const std::string& value) override;
  std::vector<RowId> SelectIds(const QueryRequest& spec) override;
  void Commit() override;

 private:
  void Begin();
  void Discard() noexcept;
  void PrepareTable(const QueryRequest& spec);
  bool HoldsRow(const QueryRequest& spec, const RowId& row);
  std::int64_t GetUniqueId(const QueryRequest& spec);
  std::vector<RowId> SelectIdsOrdered(const QueryRequest& spec);
  // The ids of committed rows that the journal holds a changed copy of.
  std::set<std::int64_t> CopiedRowIds(const QueryRequest& spec);

  SqliteDatabase database_;
  DataSource& dataSource_;
  std::string path_;  // the journal database's file; empty when there is none
  std::map<std::string, std::string> idFields_;  // table -> its registered id column
  // Shared with every other journal of the connection, so that the row object of a deleted,
  // committed or dropped new row never reaches a row added after it.
  ProvisionalIds& provisionalIds_;
};

}  // namespace vaultry
