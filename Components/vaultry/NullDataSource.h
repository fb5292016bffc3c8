// The data source of a connection that has not been opened: every operation throws
// OperationNotSupportedException ("Connection not open.").
#pragma once

#include "Components/vaultry/DataSource.h"

namespace vaultry {

class NullDataSource final : public DataSource {
 public:
  std::string GetValue(const QuerySpec& spec, const RowId& row, const std::string& column) override;
  std::vector<RowId> SelectIds(const QuerySpec& spec) override;
  std::vector<Column> GetColumns(const QuerySpec& spec) override;
  RowValues GetRow(const QuerySpec& spec, const RowId& row) override;
  std::vector<RowValues> SelectIdsWithColumn(const QuerySpec& spec,
                                             const std::string& column) override;
  int Execute(const std::string& sql) override;
  bool TableExists(const std::string& name) override;
  void MergeJournal(const std::string& journalPath) override;
};

}  // namespace vaultry
