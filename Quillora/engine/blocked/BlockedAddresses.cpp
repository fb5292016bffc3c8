// The blocked-senders store; see BlockedAddresses.h.
#include "Quillora/engine/blocked/BlockedAddresses.h"

#include <optional>
#include <string_view>

#include "Components/vaultry/Connection.h"
#include "Components/vaultry/Exceptions.h"
#include "Components/vaultry/Query.h"
#include "Components/vaultry/Row.h"
#include "Components/vaultry/RowSet.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/engine/blocked/BlockedLookUps.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace Engine {
namespace {

constexpr const char* kTable = "Blocked";
constexpr const char* kIdColumn = "ID";
constexpr const char* kAddressColumn = "ADDRESS";

// The schema of a new store; the index BlockedByAddress is part of the file's known form.
constexpr const char* kCreateStore =
    "CREATE TABLE Blocked (ID INTEGER PRIMARY KEY, ADDRESS TEXT);"
    "CREATE INDEX BlockedByAddress ON Blocked (ADDRESS);";
// The look-up folds letter case, which the index above cannot serve: without this one every
// look-up would read the whole table. Stores made before it existed get it on first open.
constexpr const char* kCreateCaseFoldingIndex =
    "CREATE INDEX IF NOT EXISTS BlockedByAddressNoCase ON Blocked (ADDRESS COLLATE NOCASE);";
constexpr const char* kLookUpCondition = "ADDRESS = ? COLLATE NOCASE";
// Meets no row: the row set made with it lists nothing and only adds.
constexpr const char* kNoStoredRows = "0";

std::unique_ptr<vaultry::Query> NewQuery(vaultry::Connection& connection) {
  std::unique_ptr<vaultry::Query> query(connection.CreateQuery());
  if (!query) ThrowInternalErrorHere();
  query->SetTable(kTable);
  query->SetIdField(kIdColumn);
  return query;
}

// Whether the library's report (SQLite's "NAME[code]: text") names a failure of the
// store's file rather than of the request: its disk full, a file it cannot open, read or
// write, a read-only or denied file.
bool IsStorageReport(std::string_view report) {
  const std::string_view name = report.substr(0, report.find('['));
  for (const std::string_view storage : {"SQLITE_FULL", "SQLITE_IOERR", "SQLITE_CANTOPEN", "SQLITE_READONLY",
                                         "SQLITE_PERM"})
    if (name == storage) return true;
  return false;
}

// Runs the step with every failure of the library turned into CVekException with its text
// (CStorageException for a failure of the store's file); a CVekException (an internal
// error) passes unchanged.
template <class Step>
auto ReportingLibraryErrors(Step&& step) {
  try {
    return step();
  } catch (const vaultry::Exception& e) {
    if (IsStorageReport(e.what())) throw CStorageException(e.what());
    ThrowVekException(e.what(), 0);
  }
}

}  // namespace

std::string GetBlockedDatabasePath() { return JoinPath(GetAppDataFolder(), kBlockedDatabaseFileName); }

CBlockedAddresses::CBlockedAddresses() = default;

CBlockedAddresses::~CBlockedAddresses() {
  m_newRows.reset();
  m_connection.reset();
}

CBlockedAddresses& CBlockedAddresses::Open() {
  m_newRows.reset();
  m_connection.reset();
  m_opened = true;
  // A store this process prepared and still reads needs nothing more for look-ups; the
  // library's connection is made when rows are added.
  const std::string path = GetBlockedDatabasePath();
  if (IsKeptStore(path)) return *this;
  Connect();
  KeepStore(path);
  return *this;
}

void CBlockedAddresses::Connect() {
  m_connection.reset(CreateConnection());
  if (!m_connection) ThrowInternalErrorHere();
  ReportingLibraryErrors([&] {
    m_connection->Open(GetBlockedDatabasePath());
    if (!m_connection->TableExists(kTable)) m_connection->Execute(kCreateStore);
    m_connection->Execute(kCreateCaseFoldingIndex);
  });
}

bool CBlockedAddresses::IsBlocked(std::string_view address) {
  if (!m_opened) ThrowInternalErrorHere();
  // Rows added on this object are only in its journal: only its own connection sees them.
  if (!m_newRows) {
    if (const std::optional<bool> found = LookUpInKeptStore(GetBlockedDatabasePath(), address)) return *found;
  }
  if (!m_connection) Connect();
  return ReportingLibraryErrors([&] {
    std::unique_ptr<vaultry::Query> query = NewQuery(*m_connection);
    query->SetWhere(kLookUpCondition);
    query->SetWhereValues({std::string(address)});
    std::unique_ptr<vaultry::RowSet> matches(query->Execute());
    if (!matches) ThrowInternalErrorHere();
    return matches->GetCount() > 0;
  });
}

void CBlockedAddresses::Add(std::string_view address) {
  if (!m_opened) ThrowInternalErrorHere();
  if (!m_connection) Connect();
  ReportingLibraryErrors([&] {
    // Made at the first addition: most uses only look up, and a row set costs a query.
    if (!m_newRows) {
      std::unique_ptr<vaultry::Query> query = NewQuery(*m_connection);
      query->SetWhere(kNoStoredRows);
      m_newRows.reset(query->Execute());
      if (!m_newRows) ThrowInternalErrorHere();
    }
    std::unique_ptr<vaultry::Row> row(m_newRows->AddRow());
    row->Set(kAddressColumn, std::string(address));
  });
}

void CBlockedAddresses::Commit() {
  if (!m_opened) ThrowInternalErrorHere();
  // Without a connection nothing was added: there is nothing to commit.
  if (m_connection) m_connection->Commit();
}

}  // namespace Engine
