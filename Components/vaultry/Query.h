// A query: table, integer id column, filter and order, executed into a row set.
//
// The WHERE text is the caller's own SQL and goes into the statements unchanged; an empty
// one selects every row. Values from outside belong in its "?" parameters (SetWhereValues). Without an order column the rows come in id order, committed rows
// first and rows added in the journal after them.
#pragma once

#include <string>
#include <vector>

#include "Components/vaultry/Export.h"

namespace vaultry {

class RowSet;

class VAULTRY_API Query {
 public:
  Query();
  Query(const Query&);
  Query& operator=(const Query&);
  virtual ~Query();

  virtual void SetTable(const std::string& table) = 0;
  // The name of the table's integer id column; one table keeps one id column per connection.
  virtual void SetIdField(const std::string& idField) = 0;
  virtual void SetWhere(const std::string& where) = 0;
  // Texts bound, in order, to the "?" parameters of the WHERE text: a value given here is
  // always data, whatever quotes or SQL it holds.
  virtual void SetWhereValues(const std::vector<std::string>& values) = 0;
  virtual void SetOrder(const std::string& column, bool ascending) = 0;
  // A new row set (owned by the caller) holding the identities of the matching rows now.
  virtual RowSet* Execute() = 0;
};

}  // namespace vaultry
