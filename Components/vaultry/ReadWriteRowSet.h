// The row set a query yields: a snapshot of row identities, extended and shortened only by
// its own AddRow and DeleteRow, every row reached through the connection's journal.
#pragma once

#include <vector>

#include "Components/vaultry/QueryRequest.h"
#include "Components/vaultry/RowId.h"
#include "Components/vaultry/RowSet.h"

namespace vaultry {

class ConnectionImpl;

class ReadWriteRowSet final : public RowSet {
 public:
  // The connection is not owned and must outlive the set.
  ReadWriteRowSet(ConnectionImpl& connection, QueryRequest spec, std::vector<RowId> ids);

  int GetCount() override;
  Row* GetRow(int index) override;
  Row* AddRow() override;
  void DeleteRow(int index) override;
  int Find(const std::string& condition) override;

 private:
  ConnectionImpl& connection_;
  QueryRequest spec_;
  std::vector<RowId> ids_;
};

}  // namespace vaultry
