// The one failure type of our thin SQLite layer.
//
// what() is "%s[%d]: %s": the primary result code's symbolic name as SQLite's C interface
// spells it (SQLITE_BUSY), the numeric code, and SQLite's own message. Failures of the layer
// itself (a column that is not there, a database that is not open) carry code 1000 and the
// name "CPPSQLITE_ERROR". The library's entry points turn this into vaultry::AccessError
// with the same text.
#pragma once

#include <stdexcept>
#include <string>

namespace vaultry {

class SqliteError : public std::runtime_error {
 public:
  static constexpr int LayerCode = 1000;

  SqliteError(int code, const std::string& sqliteMessage);
  int Code() const { return code_; }

 private:
  int code_;
};

// The symbolic name of a result code; extended codes are named by their primary code.
const char* ResultCodeName(int code);

}  // namespace vaultry
