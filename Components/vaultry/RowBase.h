// A row: one identity, what its query asked for and the connection, with reads and writes
// going through the connection's journal.
#pragma once

#include "Components/vaultry/QueryRequest.h"
#include "Components/vaultry/Row.h"

namespace vaultry {

class ConnectionImpl;

class RowBase : public Row {
 public:
  std::string Get(const std::string& column) override;
  void Set(const std::string& column, const std::string& value) override;
  RowId GetId() override;

 protected:
  // The connection is not owned and must outlive the row.
  RowBase(const RowId& id, const QueryRequest& spec, ConnectionImpl& connection);

 private:
  RowId id_;
  QueryRequest spec_;
  ConnectionImpl& connection_;
};

}  // namespace vaultry
