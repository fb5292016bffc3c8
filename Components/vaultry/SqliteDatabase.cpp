// SQLite database connections.
#include "Components/vaultry/SqliteDatabase.h"

#include <sqlite3.h>

#include "Components/vaultry/SqliteError.h"

namespace vaultry {

SqliteDatabase::~SqliteDatabase() { Close(); }

// An earlier connection is closed before the new one is tried, and handle_ is set only once SQLite
// reports success. A failed Open therefore leaves the object closed, never on its old file.
void SqliteDatabase::Open(const std::string& path, OpenMode mode) {
  Close();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  if (mode == OpenMode::Private) flags |= SQLITE_OPEN_NOFOLLOW;
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails. Its message belongs to that handle,
    // so the text is copied before the handle is closed.
    const std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    throw SqliteError(rc, message);
  }
  handle_ = handle;
  sqlite3_busy_timeout(handle_, BusyTimeoutMs);
  // The journal mode is set here, before a caller can begin a transaction, because SQLite does not
  // change it inside one.
  if (mode == OpenMode::Private) {
    try {
      Execute("PRAGMA journal_mode=MEMORY;");
    } catch (...) {
      Close();
      throw;
    }
  }
}

void SqliteDatabase::Close() noexcept {
  if (handle_ == nullptr) return;
  // Statements are finalized by their owners before this point; close_v2 would otherwise
  // keep the file open until the last of them goes.
  sqlite3_close_v2(handle_);
  handle_ = nullptr;
}

sqlite3* SqliteDatabase::Handle() const {
  if (handle_ == nullptr) throw SqliteError(SqliteError::LayerCode, "Database not open.");
  return handle_;
}

int SqliteDatabase::Execute(const std::string& sql) {
  sqlite3* handle = Handle();
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    // The text comes from SQLite's allocator, so it is copied into a string and freed before the
    // throw.
    const std::string message = error != nullptr ? error : sqlite3_errmsg(handle);
    sqlite3_free(error);
    throw SqliteError(rc, message);
  }
  // Statements such as CREATE or COMMIT leave this counter alone: a COMMIT run after a one-row
  // INSERT still returns 1.
  return sqlite3_changes(handle);
}

SqliteStatement SqliteDatabase::Prepare(const std::string& sql) {
  sqlite3* handle = Handle();
  sqlite3_stmt* statement = nullptr;
  // The length includes the terminating zero, which spares SQLite a copy of the text.
  const int rc = sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()) + 1,
                                    &statement, nullptr);
  if (rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(handle));
  // Blank text or a lone comment compiles without an error but yields no statement.
  if (statement == nullptr) throw SqliteError(SqliteError::LayerCode, "No statement in: " + sql);
  return SqliteStatement(handle, statement);
}

int SqliteDatabase::Changes() const { return sqlite3_changes(Handle()); }

bool SqliteDatabase::TableExists(const std::string& name) {
  SqliteStatement statement =
      Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?;");
  statement.BindText(1, name);
  return statement.Step() && statement.ColumnInt64(0, 0) > 0;
}

}  // namespace vaultry
