// The not-yet-open data source.
#include "Components/vaultry/NullDataSource.h"

#include "Components/vaultry/Exceptions.h"

namespace vaultry {

// Throws the same type as ConnectionImpl::OpenJournal, so a caller sees one failure before Open
// whichever path the call takes.
std::string NullDataSource::GetValue(const QueryRequest&, const RowId&, const std::string&) {
  throw OperationNotSupportedException();
}
std::vector<RowId> NullDataSource::SelectIds(const QueryRequest&) {
  throw OperationNotSupportedException();
}
std::vector<Column> NullDataSource::GetColumns(const QueryRequest&) {
  throw OperationNotSupportedException();
}
RowValues NullDataSource::GetRow(const QueryRequest&, const RowId&) {
  throw OperationNotSupportedException();
}
std::vector<RowValues> NullDataSource::SelectIdsWithColumn(const QueryRequest&, const std::string&) {
  throw OperationNotSupportedException();
}
// This and TableExists are the operations a connection calls on its data source directly. Its row
// operations and Commit stop earlier, in OpenJournal, because no journal exists before Open.
int NullDataSource::Execute(const std::string&) { throw OperationNotSupportedException(); }
bool NullDataSource::TableExists(const std::string&) { throw OperationNotSupportedException(); }
void NullDataSource::MergeJournal(const std::string&) { throw OperationNotSupportedException(); }

}  // namespace vaultry
