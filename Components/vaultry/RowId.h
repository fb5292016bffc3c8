// The identity of one row as callers and the journal see it.
//
// A row created in the current journal has a provisional id (isNew true) that may equal the
// id of a committed row; the flag keeps the two apart, so both fields take part in equality.
#pragma once

#include <cstdint>

namespace vaultry {

struct RowId {
  std::int64_t id = 0;
  bool isNew = false;

  friend bool operator==(const RowId&, const RowId&) = default;
};

}  // namespace vaultry
