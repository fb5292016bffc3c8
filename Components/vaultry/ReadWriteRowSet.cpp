// Row sets.
#include "Components/vaultry/ReadWriteRowSet.h"

#include <algorithm>

#include "Components/vaultry/ConnectionImpl.h"
#include "Components/vaultry/ReadWriteRow.h"

namespace vaultry {

ReadWriteRowSet::ReadWriteRowSet(ConnectionImpl& connection, QueryRequest spec, std::vector<RowId> ids)
    : connection_(connection), spec_(std::move(spec)), ids_(std::move(ids)) {}

int ReadWriteRowSet::GetCount() { return static_cast<int>(ids_.size()); }

// An index out of range is the caller's fault; at() turns it into std::out_of_range rather
// than a read past the end.
Row* ReadWriteRowSet::GetRow(int index) {
  return new ReadWriteRow(ids_.at(static_cast<std::size_t>(index)), spec_, connection_);
}

Row* ReadWriteRowSet::AddRow() {
  const RowId id = connection_.NewRow(spec_);
  ids_.push_back(id);
  return new ReadWriteRow(id, spec_, connection_);
}

void ReadWriteRowSet::DeleteRow(int index) {
  const RowId id = ids_.at(static_cast<std::size_t>(index));
  connection_.DeleteRow(spec_, id);
  ids_.erase(ids_.begin() + index);
}

int ReadWriteRowSet::Find(const std::string& condition) {
  // The same table and id column with the condition, in the default order (id ascending):
  // committed rows come first, so a committed match wins over a new one.
  QueryRequest search;
  search.table = spec_.table;
  search.idField = spec_.idField;
  search.where = condition;
  const std::vector<RowId> matches = connection_.SelectIds(search);
  if (matches.empty()) return NotFound;
  // Only the first match is looked for in this set.
  const auto found = std::find(ids_.begin(), ids_.end(), matches.front());
  return found == ids_.end() ? NotFound : static_cast<int>(found - ids_.begin());
}

}  // namespace vaultry
