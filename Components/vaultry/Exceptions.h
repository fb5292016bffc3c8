// The exception family of the vaultry library.
//
// Every failure that the library reports on purpose is one of these, thrown by value; the
// classes are exported with their type information, so a caller in another module catches
// them by type (or all of them as vaultry::Exception) and reads what().
#pragma once

#include <stdexcept>
#include <string>

#include "Components/vaultry/Export.h"

namespace vaultry {

class VAULTRY_API Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message);
  ~Exception() override;
};

// A statement on the database file or the journal failed, or the library found itself
// inconsistent; what() is SQLite's report or the library's own text.
class VAULTRY_API AccessError : public Exception {
 public:
  explicit AccessError(const std::string& message);
  ~AccessError() override;
};

// The row asked for does not exist (any more): "Invalid row ID or row deleted."
class VAULTRY_API RowNotFoundError : public Exception {
 public:
  RowNotFoundError();
  ~RowNotFoundError() override;
};

// The connection has not been opened yet: "Connection not open."
class VAULTRY_API OperationNotSupportedException : public Exception {
 public:
  OperationNotSupportedException();
  ~OperationNotSupportedException() override;
};

}  // namespace vaultry
