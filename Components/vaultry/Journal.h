// Where a connection's pending changes live until it commits: the library's internal view
// of the change journal. Reads see pending changes first and committed rows behind them.
#pragma once

#include <string>
#include <vector>

#include "Components/vaultry/QueryRequest.h"
#include "Components/vaultry/RowId.h"

namespace vaultry {

class Journal {
 public:
  virtual ~Journal() = default;

  virtual RowId NewRow(const QueryRequest& spec) = 0;
  virtual void DeleteRow(const QueryRequest& spec, const RowId& row) = 0;
  virtual bool Contains(const QueryRequest& spec, const RowId& row) = 0;
  virtual std::string GetValue(const QueryRequest& spec, const RowId& row,
                               const std::string& column) = 0;
  virtual void SetValue(const QueryRequest& spec, const RowId& row, const std::string& column,
                        const std::string& value) = 0;
  virtual std::vector<RowId> SelectIds(const QueryRequest& spec) = 0;
  virtual void Commit() = 0;

 protected:
  Journal() = default;
  Journal(const Journal&) = default;
  Journal& operator=(const Journal&) = default;
};

}  // namespace vaultry
