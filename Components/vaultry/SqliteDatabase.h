// One SQLite database connection of our thin layer over SQLite's C interface.
//
// Opens a file with a busy time-out of 60,000 ms, so that a lock held by another
// connection is waited for before a statement fails with SQLITE_BUSY; runs statement text,
// prepares statements and tells whether a table exists. Every failure is a SqliteError;
// using a database that is not open is the layer's own failure.
#pragma once

#include <string>

#include "Components/vaultry/SqliteStatement.h"

struct sqlite3;

namespace vaultry {

class SqliteDatabase {
 public:
  static constexpr int BusyTimeoutMs = 60000;

  enum class OpenMode {
    // Open or create the file the path names, as SQLite resolves it.
    Shared,
    // A private file that this process has just created: a symbolic link in its place is
    // refused, and rollback data stays in memory, so no second file appears beside it.
    Private,
  };

  SqliteDatabase() = default;
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  void Open(const std::string& path, OpenMode mode = OpenMode::Shared);
  // Closes the connection; a closed or never opened one is left as it is.
  void Close() noexcept;
  bool IsOpen() const { return handle_ != nullptr; }

  // Runs every statement of the text; the number of rows changed by the most recent
  // INSERT, UPDATE or DELETE.
  int Execute(const std::string& sql);
  // Prepares the first statement of the text.
  SqliteStatement Prepare(const std::string& sql);
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  int Changes() const;
  // True when the schema lists a table whose name equals this one exactly.
  bool TableExists(const std::string& name);

 private:
  sqlite3* Handle() const;

  sqlite3* handle_ = nullptr;
};

}  // namespace vaultry
