// One SQLite value with its storage class, and a row of them keyed by column name.
//
// Rows copied between the database file and the journal keep each value's class, so a
// NULL stays NULL and a number stays a number; only the caller's reads turn values to text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "Components/vaultry/ColumnNames.h"

namespace vaultry {

struct SqlBlob {
  std::vector<unsigned char> bytes;
  friend bool operator==(const SqlBlob&, const SqlBlob&) = default;
};

// NULL, INTEGER, REAL, TEXT (UTF-8 bytes) or BLOB.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, SqlBlob>;

// Column name to value, ordered by name; one entry per column whatever the spelling.
using RowValues = std::map<std::string, SqlValue, ColumnNameLess>;

}  // namespace vaultry
