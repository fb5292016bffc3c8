// The connection behind CreateConnection: one data source and, once opened, one journal.
//
// Until the first successful Open the data source is the null one, so every operation that
// needs the file or the journal throws OperationNotSupportedException. Open builds the new
// data source and its journal before it lets go of the old ones, so a failed Open leaves
// the connection as it was. Every entry point turns a failure of the SQLite layer into
// AccessError with the same text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Components/vaultry/Connection.h"
#include "Components/vaultry/DataSource.h"
#include "Components/vaultry/Journal.h"
#include "Components/vaultry/ProvisionalIds.h"
#include "Components/vaultry/QueryRequest.h"
#include "Components/vaultry/RowId.h"

namespace vaultry {

class ConnectionImpl final : public Connection {
 public:
  ConnectionImpl();
  // Drops the journal (and its pending changes) first, then closes the database file.
  ~ConnectionImpl() override;

  void Open(const std::string& path) override;
  int Execute(const std::string& sql) override;
  bool TableExists(const std::string& name) override;
  Query* CreateQuery() override;
  void Commit() override;

  // What queries, row sets and rows reach through their connection, all via the journal.
  RowId NewRow(const QueryRequest& spec);
  void DeleteRow(const QueryRequest& spec, const RowId& row);
  std::string GetValue(const QueryRequest& spec, const RowId& row, const std::string& column);
  void SetValue(const QueryRequest& spec, const RowId& row, const std::string& column,
                const std::string& value);
  std::vector<RowId> SelectIds(const QueryRequest& spec);

 private:
  Journal& OpenJournal();

  // Declared in this order so that the journal, which reads through the data source and
  // gives ids from the counters, is destroyed first. The counters outlive every journal, so
  // a row object from before an Open never reaches a row of a later journal.
  ProvisionalIds provisionalIds_;
  std::unique_ptr<DataSource> dataSource_;
  std::unique_ptr<Journal> journal_;
};

}  // namespace vaultry
