// One prepared statement of our SQLite layer: bind, step, read columns.
//
// Values that the library puts into its own statements are always bound here, never
// spliced into the SQL text. Column reads by index are checked; text reads give "" for
// NULL. Failures are SqliteError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Components/vaultry/SqlValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vaultry {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* database, sqlite3_stmt* statement);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters are numbered from 1, in the order of the "?" in the text.
  SqliteStatement& Bind(int parameter, const SqlValue& value);
  SqliteStatement& BindInt64(int parameter, std::int64_t value);
  SqliteStatement& BindText(int parameter, const std::string& value);
  // Each text to the parameter of its position, counting from the first.
  SqliteStatement& BindTexts(int first, const std::vector<std::string>& values);

  // Advances to the next result row; false when there are no more rows.
  bool Step();
  // Steps until the statement is done, for statements that return no rows.
  void Run();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  // The type the table declares for a result column taken straight from it; "" otherwise.
  std::string DeclaredType(int column) const;
  // The column's index in the result by name, without regard to case.
  int ColumnIndex(const std::string& name) const;
  bool IsNull(int column) const;
  std::string ColumnText(int column) const;
  std::int64_t ColumnInt64(int column, std::int64_t nullValue) const;
  SqlValue ColumnValue(int column) const;

 private:
  void CheckColumn(int column) const;
  void CheckBind(int rc) const;

  sqlite3* database_;
  sqlite3_stmt* statement_;
};

}  // namespace vaultry
