// Prepared statements over SQLite's C interface.
#include "Components/vaultry/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

#include "Components/vaultry/ColumnNames.h"
#include "Components/vaultry/SqliteError.h"

namespace vaultry {

// Takes over the prepared statement, which the destructor finalizes. The connection is only
// borrowed, to fetch error texts, and must stay valid while the statement is in use.
SqliteStatement::SqliteStatement(sqlite3* database, sqlite3_stmt* statement)
    : database_(database), statement_(statement) {}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// The source is left with a null statement, which sqlite3_finalize ignores, so the statement is
// finalized once.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr)) {}

void SqliteStatement::CheckBind(int rc) const {
  if (rc != SQLITE_OK) throw SqliteError(rc, sqlite3_errmsg(database_));
}

// Parameters count from 1, whereas result columns count from 0. Bind before the first Step,
// because SQLite refuses new values once a statement has started running.
SqliteStatement& SqliteStatement::BindInt64(int parameter, std::int64_t value) {
  CheckBind(sqlite3_bind_int64(statement_, parameter, value));
  return *this;
}

SqliteStatement& SqliteStatement::BindText(int parameter, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go before Step. The
  // explicit size keeps embedded zero bytes, and an empty string is bound as empty text, not NULL.
  CheckBind(sqlite3_bind_text64(statement_, parameter, value.data(), value.size(),
                                SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

// With first 1, two values fill parameters 1 and 2; an empty list binds nothing.
SqliteStatement& SqliteStatement::BindTexts(int first, const std::vector<std::string>& values) {
  for (const std::string& value : values) BindText(first++, value);
  return *this;
}

// The alternative held by the variant picks the bind call, so a value keeps its storage class: the
// number 7 is bound as an integer and the string "7" as text.
SqliteStatement& SqliteStatement::Bind(int parameter, const SqlValue& value) {
  struct Binder {
    SqliteStatement& statement;
    int parameter;
    void operator()(std::monostate) const {
      statement.CheckBind(sqlite3_bind_null(statement.statement_, parameter));
    }
    void operator()(std::int64_t number) const { statement.BindInt64(parameter, number); }
    void operator()(double number) const {
      statement.CheckBind(sqlite3_bind_double(statement.statement_, parameter, number));
    }
    void operator()(const std::string& text) const { statement.BindText(parameter, text); }
    void operator()(const SqlBlob& blob) const {
      // An empty vector has no data pointer, and a blob bound from a null pointer is NULL.
      if (blob.bytes.empty()) {
        statement.CheckBind(sqlite3_bind_zeroblob(statement.statement_, parameter, 0));
        return;
      }
      statement.CheckBind(sqlite3_bind_blob64(statement.statement_, parameter, blob.bytes.data(),
                                              blob.bytes.size(), SQLITE_TRANSIENT));
    }
  };
  std::visit(Binder{*this, parameter}, value);
  return *this;
}

// True means a row is ready to read, false that the statement has finished. Anything else throws,
// including SQLITE_BUSY once the busy time-out has run out.
bool SqliteStatement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SqliteError(rc, sqlite3_errmsg(database_));
}

// Steps to the end and discards any rows, so that the statement completes.
void SqliteStatement::Run() {
  while (Step()) {
  }
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(statement_); }

// SQLite leaves reads outside the result's columns undefined, so the column readers check the
// index first.
void SqliteStatement::CheckColumn(int column) const {
  if (column < 0 || column >= ColumnCount()) {
    throw SqliteError(SqliteError::LayerCode, "Invalid field index requested.");
  }
}

std::string SqliteStatement::ColumnName(int column) const {
  CheckColumn(column);
  const char* name = sqlite3_column_name(statement_, column);
  return name != nullptr ? std::string(name) : std::string();
}

std::string SqliteStatement::DeclaredType(int column) const {
  CheckColumn(column);
  // Only a result taken directly from a table column has a declared type; an expression such as
  // COUNT(*) gives an empty string.
  const char* type = sqlite3_column_decltype(statement_, column);
  return type != nullptr ? std::string(type) : std::string();
}

// When several columns match the name, the leftmost one wins.
int SqliteStatement::ColumnIndex(const std::string& name) const {
  for (int column = 0; column < ColumnCount(); ++column) {
    if (SameColumnName(ColumnName(column), name)) return column;
  }
  throw SqliteError(SqliteError::LayerCode, "Invalid field name requested: " + name);
}

bool SqliteStatement::IsNull(int column) const {
  CheckColumn(column);
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// NULL and empty text both come back as an empty string; IsNull tells them apart. Numbers are
// converted, so 42 reads as "42".
std::string SqliteStatement::ColumnText(int column) const {
  CheckColumn(column);
  // The text pointer must be taken before the byte count, which then counts that text.
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return std::string();
  const int bytes = sqlite3_column_bytes(statement_, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

// nullValue stands in for NULL alone. In SqliteJournal::GetUniqueId, MAX over an empty table is
// NULL, reads as 0 and so proposes id 1.
std::int64_t SqliteStatement::ColumnInt64(int column, std::int64_t nullValue) const {
  if (IsNull(column)) return nullValue;
  return sqlite3_column_int64(statement_, column);
}

SqlValue SqliteStatement::ColumnValue(int column) const {
  CheckColumn(column);
  // The switch follows the storage class of this row's value, not the column's declared type. It
  // is read first because SQLite leaves the type undefined after a conversion.
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_, column);
    case SQLITE_TEXT:
      return ColumnText(column);
    case SQLITE_BLOB: {
      // A zero-length blob has a null pointer and size 0, which makes an empty vector; Bind turns
      // that back into an empty blob, not NULL.
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
      const int size = sqlite3_column_bytes(statement_, column);
      return SqlBlob{std::vector<unsigned char>(bytes, bytes + size)};
    }
    default:
      return std::monostate{};
  }
}

}  // namespace vaultry
