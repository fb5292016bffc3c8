// The exported interfaces' own members. They only set up the class, but defining them here
// puts each interface's table of virtual functions and type information into the library,
// where the caller's module finds them.
#include "Components/vaultry/Connection.h"
#include "Components/vaultry/Query.h"
#include "Components/vaultry/Row.h"
#include "Components/vaultry/RowSet.h"

namespace vaultry {

Connection::Connection() = default;
Connection::Connection(const Connection&) = default;
Connection& Connection::operator=(const Connection&) = default;
Connection::~Connection() = default;

Query::Query() = default;
Query::Query(const Query&) = default;
Query& Query::operator=(const Query&) = default;
Query::~Query() = default;

const std::int32_t RowSet::NotFound = -1;
RowSet::RowSet() = default;
RowSet::RowSet(const RowSet&) = default;
RowSet& RowSet::operator=(const RowSet&) = default;
RowSet::~RowSet() = default;

Row::Row() = default;
Row::Row(const Row&) = default;
Row& Row::operator=(const Row&) = default;
Row::~Row() = default;

}  // namespace vaultry
