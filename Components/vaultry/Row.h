// One row: column values read and written as text through the connection's journal.
#pragma once

#include <string>

#include "Components/vaultry/Export.h"
#include "Components/vaultry/RowId.h"

namespace vaultry {

class VAULTRY_API Row {
 public:
  Row();
  Row(const Row&);
  Row& operator=(const Row&);
  virtual ~Row();

  // The column's value as text; "" for NULL.
  virtual std::string Get(const std::string& column) = 0;
  virtual void Set(const std::string& column, const std::string& value) = 0;
  virtual RowId GetId() = 0;
};

}  // namespace vaultry
