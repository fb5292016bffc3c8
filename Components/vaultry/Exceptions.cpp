// The exception family's out-of-line members, which anchor their type information in the
// library so that every module catches the same types.
#include "Components/vaultry/Exceptions.h"

namespace vaultry {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;

AccessError::AccessError(const std::string& message) : Exception(message) {}
AccessError::~AccessError() = default;

RowNotFoundError::RowNotFoundError() : Exception("Invalid row ID or row deleted.") {}
RowNotFoundError::~RowNotFoundError() = default;

OperationNotSupportedException::OperationNotSupportedException()
    : Exception("Connection not open.") {}
OperationNotSupportedException::~OperationNotSupportedException() = default;

}  // namespace vaultry
