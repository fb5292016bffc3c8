// What a query asks for, as the library's parts pass it on: rows and row sets keep a copy.
#pragma once

#include <string>
#include <vector>

namespace vaultry {

struct QueryRequest {
  std::string table;
  std::string idField;      // the table's integer id column
  std::string where;        // the caller's SQL condition; empty selects every row
  std::vector<std::string> whereValues;  // bound to the condition's "?" parameters, in order
  std::string orderColumn;  // empty orders by idField
  bool ascending = true;
};

// The condition as it goes into a statement: an empty one becomes "1", which every row meets.
inline std::string WhereText(const QueryRequest& spec) {
  return spec.where.empty() ? std::string("1") : spec.where;
}

inline std::string OrderColumn(const QueryRequest& spec) {
  return spec.orderColumn.empty() ? spec.idField : spec.orderColumn;
}

inline const char* Direction(const QueryRequest& spec) { return spec.ascending ? "ASC" : "DESC"; }

}  // namespace vaultry
