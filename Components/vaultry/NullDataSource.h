// The data source of a connection that has not been opened: every operation throws
// OperationNotSupportedException ("Connection not open.").
#pragma once

#include "Components/vaultry/DataSource.h"

namespace vaultry {

class NullDataSource final : public DataSource {
 public:
  std::string GetValue(const QueryRequest& spec, const RowId& row, const std::string& column) override;
  std::vector<RowId> SelectIds(const QueryRequest& spec) override;
  std::vector<Column> GetColumns(const QueryRequest& spec) override;
  RowValues GetRow(const QueryRequest& spec, const RowId& row) override;
  std::vector<RowValues> SelectIdsWithColumn(const QueryRequest& spec,
                                             const std::string& column) override;
  int Execute(const std::string& sql) override;
  bool TableExists(const std::string& name) override;
  void MergeJournal(const std::string& journalPath) override;
};

}  // namespace vaultry
