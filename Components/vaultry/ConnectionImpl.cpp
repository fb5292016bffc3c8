// The connection and the library's exported factory.
#include "Components/vaultry/ConnectionImpl.h"

#include "Components/vaultry/Exceptions.h"
#include "Components/vaultry/NullDataSource.h"
#include "Components/vaultry/QueryImpl.h"
#include "Components/vaultry/SqliteDataSource.h"
#include "Components/vaultry/SqliteError.h"
#include "Components/vaultry/SqliteJournal.h"

namespace vaultry {

namespace {

// Runs one entry point; the SQLite layer's failures leave the library as AccessError.
template <typename Operation>
auto Reported(Operation&& operation) -> decltype(operation()) {
  try {
    // Also serves operations that return nothing, since C++ lets a void function return a void
    // expression.
    return operation();
  } catch (const SqliteError& error) {
    // Only SqliteError is translated. RowNotFoundError and OperationNotSupportedException already
    // belong to the exported family and pass through with their own type.
    throw AccessError(error.what());
  }
}

}  // namespace

// A data source exists from the start, so Execute and TableExists need no check for an open file.
// The journal pointer stays null, and OpenJournal tests for that.
ConnectionImpl::ConnectionImpl() : dataSource_(std::make_unique<NullDataSource>()) {}

ConnectionImpl::~ConnectionImpl() {
  journal_.reset();
  dataSource_.reset();
}

void ConnectionImpl::Open(const std::string& path) {
  Reported([&] {
    auto dataSource = std::make_unique<SqliteDataSource>(path);
    // The journal is tied to the data source object, not to the local pointer, so moving the
    // pointer into the member below leaves that object where the journal expects it.
    auto journal = std::make_unique<SqliteJournal>(*dataSource, provisionalIds_);
    // The old journal reads through the old data source, so it goes first.
    journal_ = std::move(journal);
    dataSource_ = std::move(dataSource);
  });
}

int ConnectionImpl::Execute(const std::string& sql) {
  return Reported([&] { return dataSource_->Execute(sql); });
}

bool ConnectionImpl::TableExists(const std::string& name) {
  return Reported([&] { return dataSource_->TableExists(name); });
}

Query* ConnectionImpl::CreateQuery() { return new QueryImpl(*this); }

void ConnectionImpl::Commit() {
  Reported([&] { OpenJournal().Commit(); });
}

Journal& ConnectionImpl::OpenJournal() {
  // Null until the first successful Open. A failed later Open keeps the earlier journal, so this
  // test still passes then.
  if (!journal_) throw OperationNotSupportedException();
  return *journal_;
}

RowId ConnectionImpl::NewRow(const QueryRequest& spec) {
  // The journal is looked up on each call rather than kept by rows and row sets, so after another
  // Open an older row set works on the new journal and not on a destroyed one.
  return Reported([&] { return OpenJournal().NewRow(spec); });
}

void ConnectionImpl::DeleteRow(const QueryRequest& spec, const RowId& row) {
  Reported([&] { OpenJournal().DeleteRow(spec, row); });
}

std::string ConnectionImpl::GetValue(const QueryRequest& spec, const RowId& row,
                                     const std::string& column) {
  return Reported([&] { return OpenJournal().GetValue(spec, row, column); });
}

void ConnectionImpl::SetValue(const QueryRequest& spec, const RowId& row, const std::string& column,
                              const std::string& value) {
  Reported([&] { OpenJournal().SetValue(spec, row, column, value); });
}

std::vector<RowId> ConnectionImpl::SelectIds(const QueryRequest& spec) {
  return Reported([&] { return OpenJournal().SelectIds(spec); });
}

}  // namespace vaultry

// C linkage keeps the exported name free of C++ mangling, so it can be looked up as plain
// CreateConnection.
extern "C" vaultry::Connection* CreateConnection() { return new vaultry::ConnectionImpl(); }
