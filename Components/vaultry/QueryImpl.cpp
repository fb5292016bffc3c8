// Queries.
#include "Components/vaultry/QueryImpl.h"

#include "Components/vaultry/ConnectionImpl.h"
#include "Components/vaultry/ReadWriteRowSet.h"

namespace vaultry {

QueryImpl::QueryImpl(ConnectionImpl& connection) : connection_(connection) {}

void QueryImpl::SetTable(const std::string& table) { spec_.table = table; }

void QueryImpl::SetIdField(const std::string& idField) { spec_.idField = idField; }

void QueryImpl::SetWhere(const std::string& where) { spec_.where = where; }

void QueryImpl::SetWhereValues(const std::vector<std::string>& values) { spec_.whereValues = values; }

void QueryImpl::SetOrder(const std::string& column, bool ascending) {
  // An empty column falls back to the id column but keeps the direction: SetOrder("", false)
  // yields descending ids.
  spec_.orderColumn = column;
  spec_.ascending = ascending;
}

RowSet* QueryImpl::Execute() {
  // The row set gets its own copy of the request, so later setter calls on this query leave it
  // unchanged.
  return new ReadWriteRowSet(connection_, spec_, connection_.SelectIds(spec_));
}

}  // namespace vaultry
