// The query that a connection creates: what it asks for and the connection it runs on.
#pragma once

#include "Components/vaultry/Query.h"
#include "Components/vaultry/QueryRequest.h"

namespace vaultry {

class ConnectionImpl;

class QueryImpl final : public Query {
 public:
  // The connection is not owned and must outlive the query.
  explicit QueryImpl(ConnectionImpl& connection);

  void SetTable(const std::string& table) override;
  void SetIdField(const std::string& idField) override;
  void SetWhere(const std::string& where) override;
  void SetWhereValues(const std::vector<std::string>& values) override;
  void SetOrder(const std::string& column, bool ascending) override;
  RowSet* Execute() override;

 private:
  ConnectionImpl& connection_;
  QueryRequest spec_;
};

}  // namespace vaultry
