// Rows.
#include "Components/vaultry/RowBase.h"

#include "Components/vaultry/ConnectionImpl.h"

namespace vaultry {

RowBase::RowBase(const RowId& id, const QueryRequest& spec, ConnectionImpl& connection)
    : id_(id), spec_(spec), connection_(connection) {}

std::string RowBase::Get(const std::string& column) {
  // No value is cached here, so a read also sees what another row object of the same identity has
  // set.
  return connection_.GetValue(spec_, id_, column);
}

void RowBase::Set(const std::string& column, const std::string& value) {
  connection_.SetValue(spec_, id_, column, value);
}

// Fixed at construction: a new row's object still reports its provisional id after Commit.
RowId RowBase::GetId() { return id_; }

}  // namespace vaultry
