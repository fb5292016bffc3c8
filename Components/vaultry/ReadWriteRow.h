// The row that row sets hand out: a RowBase that may be read and written.
#pragma once

#include "Components/vaultry/RowBase.h"

namespace vaultry {

class ReadWriteRow final : public RowBase {
 public:
  ReadWriteRow(const RowId& id, const QueryRequest& spec, ConnectionImpl& connection)
      : RowBase(id, spec, connection) {}
};

}  // namespace vaultry
