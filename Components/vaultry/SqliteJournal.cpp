// The change journal in a private SQLite database.
#include "Components/vaultry/SqliteJournal.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "Components/vaultry/ColumnNames.h"
#include "Components/vaultry/Exceptions.h"
#include "Components/vaultry/JournalNames.h"
#include "Components/vaultry/SqliteError.h"
#include "Components/vaultry/StatementText.h"
#include "Components/vaultry/TempFile.h"

namespace vaultry {

namespace names = journal_names;

namespace {

void RemoveQuietly(const std::string& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Opens a private database file of this process and takes its write lock at once.
void OpenPrivate(SqliteDatabase& database, const std::string& path) {
  database.Open(path, SqliteDatabase::OpenMode::Private);
  try {
    database.Execute("BEGIN IMMEDIATE TRANSACTION");
  } catch (...) {
    database.Close();
    throw;
  }
}

// The journal form of a data table: its columns (the id column declared INTEGER), the
// new-row flag, and an index over all of them. The other columns keep their declared types
// but none of their constraints: a value written as text then takes the same type here as
// it will in the file, so conditions and orders treat pending rows like committed ones,
// while a new row may stay incomplete until it is merged.
void CreateJournalTable(SqliteDatabase& database, const std::string& table,
                        const std::vector<Column>& columns, const std::string& idField) {
  std::vector<std::string> declared;
  std::vector<std::string> plain;
  for (const Column& column : columns) {
    if (SameColumnName(column.name, idField)) {
      declared.push_back(column.name + " INTEGER");
    } else if (!column.declaredType.empty()) {
      declared.push_back(column.name + " " + column.declaredType);
    } else {
      declared.push_back(column.name);
    }
    plain.push_back(column.name);
  }
  database.Execute(Sql("CREATE TABLE %1% (%2%, %4% INTEGER);\nCREATE INDEX %1%_INDEX ON %1% (%3%, %4%);",
                       table, JoinNames(declared), JoinNames(plain), names::NewFlagColumn));
}

// Inserts one row with its values bound as they are, so each keeps its storage class.
void InsertRow(SqliteDatabase& database, const std::string& table, const RowValues& values,
               bool isNew) {
  std::vector<std::string> columns;
  std::string placeholders;
  for (const auto& entry : values) {
    columns.push_back(entry.first);
    placeholders += "?, ";
  }
  SqliteStatement insert = database.Prepare(Sql("INSERT INTO %1% (%2%, %3%) VALUES (%4%?);", table,
                                                JoinNames(columns), names::NewFlagColumn, placeholders));
  int parameter = 1;
  for (const auto& entry : values) insert.Bind(parameter++, entry.second);
  insert.BindInt64(parameter, isNew ? 1 : 0).Run();
  if (database.Changes() != 1) throw AccessError("Internal error in SqliteJournal::ExecInsert.");
}

// The scratch database of one ordered query: private, inside a transaction that is rolled
// back, and deleted on every way out.
class ScratchDatabase {
 public:
  ScratchDatabase() : path_(CreateTempFile()) {
    try {
      OpenPrivate(database_, path_);
    } catch (...) {
      RemoveQuietly(path_);
      throw;
    }
  }
  ~ScratchDatabase() {
    try {
      database_.Execute("ROLLBACK TRANSACTION");
    } catch (const SqliteError&) {
    }
    database_.Close();
    RemoveQuietly(path_);
  }
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  SqliteDatabase& Database() { return database_; }

 private:
  std::string path_;
  SqliteDatabase database_;
};

}  // namespace

SqliteJournal::SqliteJournal(DataSource& dataSource, ProvisionalIds& provisionalIds)
    : dataSource_(dataSource), provisionalIds_(provisionalIds) {
  Begin();
}

SqliteJournal::~SqliteJournal() { Discard(); }

void SqliteJournal::Begin() {
  path_ = CreateTempFile();
  try {
    OpenPrivate(database_, path_);
  } catch (...) {
    RemoveQuietly(std::exchange(path_, std::string()));
    throw;
  }
}

void SqliteJournal::Discard() noexcept {
  if (database_.IsOpen()) {
    try {
      database_.Execute("ROLLBACK TRANSACTION");
    } catch (const SqliteError&) {
    }
    database_.Close();
  }
  if (!path_.empty()) RemoveQuietly(std::exchange(path_, std::string()));
}

void SqliteJournal::PrepareTable(const QueryRequest& spec) {
  const auto [registered, added] = idFields_.emplace(spec.table, spec.idField);
  if (!added && registered->second != spec.idField) {
    throw AccessError("Cannot use two different ID fields for the same table through the same connection.");
  }
  if (!database_.TableExists(spec.table)) {
    CreateJournalTable(database_, spec.table, dataSource_.GetColumns(spec), spec.idField);
  }
  const std::string deletedIds = spec.table + names::DeletedIdsSuffix;
  if (!database_.TableExists(deletedIds)) {
    database_.Execute(Sql("CREATE TABLE %1% (%2% INTEGER);", deletedIds, spec.idField));
  }
}

bool SqliteJournal::HoldsRow(const QueryRequest& spec, const RowId& row) {
  SqliteStatement count = database_.Prepare(Sql("SELECT COUNT(*) FROM %1% WHERE %2%=? AND %3%=?;",
                                                spec.table, spec.idField, names::NewFlagColumn));
  count.BindInt64(1, row.id).BindInt64(2, row.isNew ? 1 : 0);
  if (!count.Step()) throw AccessError("Internal error in SqliteJournal::ExecSelect.");
  return count.ColumnInt64(0, 0) > 0;
}

std::int64_t SqliteJournal::GetUniqueId(const QueryRequest& spec) {
  SqliteStatement maximum =
      database_.Prepare(Sql("SELECT MAX (%1%) FROM %2%;", spec.idField, spec.table));
  if (!maximum.Step()) throw AccessError("Internal error in SqliteJournal::GetUniqueId.");
  // The highest new row may have been deleted, or committed or dropped with an earlier
  // journal; its id would come round again and its row objects would then reach the next
  // new row.
  return provisionalIds_.Next(spec.table, maximum.ColumnInt64(0, 0) + 1);
}

RowId SqliteJournal::NewRow(const QueryRequest& spec) {
  PrepareTable(spec);
  const std::int64_t id = GetUniqueId(spec);
  database_.Prepare(Sql("INSERT INTO %1% (%2%, %3%) VALUES (?, 1);", spec.table, spec.idField,
                        names::NewFlagColumn))
      .BindInt64(1, id)
      .Run();
  if (database_.Changes() != 1) throw AccessError("Internal error in SqliteJournal::ExecInsertNew.");
  provisionalIds_.Given(spec.table, id);
  return RowId{id, true};
}

void SqliteJournal::DeleteRow(const QueryRequest& spec, const RowId& row) {
  PrepareTable(spec);
  database_.Prepare(Sql("DELETE FROM %1% WHERE %2%=? AND %3%=?;", spec.table, spec.idField,
                        names::NewFlagColumn))
      .BindInt64(1, row.id)
      .BindInt64(2, row.isNew ? 1 : 0)
      .Run();
  if (!row.isNew) {
    database_.Prepare(Sql("INSERT INTO %1%%2% (%3%) VALUES (?);", spec.table,
                          names::DeletedIdsSuffix, spec.idField))
        .BindInt64(1, row.id)
        .Run();
  }
}

bool SqliteJournal::Contains(const QueryRequest& spec, const RowId& row) {
  PrepareTable(spec);
  return HoldsRow(spec, row);
}

std::string SqliteJournal::GetValue(const QueryRequest& spec, const RowId& row,
                                    const std::string& column) {
  PrepareTable(spec);
  if (HoldsRow(spec, row)) {
    SqliteStatement select = database_.Prepare(Sql("SELECT %1% FROM %2% WHERE %3%=? AND %4%=?;", column,
                                                   spec.table, spec.idField, names::NewFlagColumn));
    select.BindInt64(1, row.id).BindInt64(2, row.isNew ? 1 : 0);
    if (!select.Step()) throw RowNotFoundError();
    return select.ColumnText(0);
  }
  // A new row that the journal no longer holds was deleted, or belongs to an earlier journal.
  if (row.isNew) throw RowNotFoundError();
  return dataSource_.GetValue(spec, row, column);
}

void SqliteJournal::SetValue(const QueryRequest& spec, const RowId& row, const std::string& column,
                             const std::string& value) {
  PrepareTable(spec);
  if (HoldsRow(spec, row)) {
    database_.Prepare(Sql("UPDATE %1% SET %2%=? WHERE %3%=? AND %4%=?;", spec.table, column,
                          spec.idField, names::NewFlagColumn))
        .BindText(1, value)
        .BindInt64(2, row.id)
        .BindInt64(3, row.isNew ? 1 : 0)
        .Run();
    if (database_.Changes() != 1) throw AccessError("Internal error in SqliteJournal::ExecUpdate.");
    return;
  }
  if (row.isNew) throw RowNotFoundError();
  // The first change of a committed row copies the whole row into the journal.
  RowValues values = dataSource_.GetRow(spec, row);
  values[column] = value;
  InsertRow(database_, spec.table, values, false);
}

std::vector<RowId> SqliteJournal::SelectIds(const QueryRequest& spec) {
  PrepareTable(spec);
  if (!spec.orderColumn.empty()) return SelectIdsOrdered(spec);

  // The journal's rows that meet the condition, judged by their pending values.
  std::vector<RowId> pending;
  {
    SqliteStatement select = database_.Prepare(
        Sql("SELECT %1%, %2% FROM %3% WHERE %4% ORDER BY %1% %5%;", spec.idField,
            names::NewFlagColumn, spec.table, WhereText(spec), Direction(spec)));
    select.BindTexts(1, spec.whereValues);
    while (select.Step()) {
      pending.push_back(RowId{select.ColumnInt64(0, 0), select.ColumnInt64(1, 0) != 0});
    }
  }
  std::set<std::pair<std::int64_t, bool>> pendingMatches;
  for (const RowId& id : pending) pendingMatches.emplace(id.id, id.isNew);
  const std::set<std::int64_t> copied = CopiedRowIds(spec);

  // The file's rows in their order, except a copied row that no longer meets the condition;
  // then the pending rows not listed yet, in the journal's order.
  std::vector<RowId> ids;
  std::set<std::pair<std::int64_t, bool>> listed;
  for (const RowId& id : dataSource_.SelectIds(spec)) {
    if (copied.count(id.id) != 0 && pendingMatches.count({id.id, false}) == 0) continue;
    if (listed.emplace(id.id, id.isNew).second) ids.push_back(id);
  }
  for (const RowId& id : pending) {
    if (listed.emplace(id.id, id.isNew).second) ids.push_back(id);
  }
  return ids;
}

std::set<std::int64_t> SqliteJournal::CopiedRowIds(const QueryRequest& spec) {
  std::set<std::int64_t> copied;
  SqliteStatement copies = database_.Prepare(
      Sql("SELECT %1% FROM %2% WHERE %3%=0;", spec.idField, spec.table, names::NewFlagColumn));
  while (copies.Step()) copied.insert(copies.ColumnInt64(0, 0));
  return copied;
}

std::vector<RowId> SqliteJournal::SelectIdsOrdered(const QueryRequest& spec) {
  ScratchDatabase scratch;
  SqliteDatabase& sorted = scratch.Database();
  CreateJournalTable(sorted, spec.table, dataSource_.GetColumns(spec), spec.idField);

  // The merged view: a committed row that the journal holds a copy of is taken from the
  // copy alone, so it is listed once and judged by its pending values.
  const std::set<std::int64_t> copied = CopiedRowIds(spec);
  for (const RowValues& values : dataSource_.SelectIdsWithColumn(spec, spec.orderColumn)) {
    const auto id = values.find(spec.idField);
    if (id != values.end() && std::holds_alternative<std::int64_t>(id->second) &&
        copied.count(std::get<std::int64_t>(id->second)) != 0) {
      continue;
    }
    InsertRow(sorted, spec.table, values, false);
  }

  SqliteStatement pending = database_.Prepare(
      Sql("SELECT %1%, %2%, %3% FROM %4% WHERE %5%;", spec.orderColumn, spec.idField,
          names::NewFlagColumn, spec.table, WhereText(spec)));
  pending.BindTexts(1, spec.whereValues);
  while (pending.Step()) {
    RowValues values;
    values[spec.orderColumn] = pending.ColumnValue(0);
    values[spec.idField] = pending.ColumnValue(1);
    InsertRow(sorted, spec.table, values, pending.ColumnInt64(2, 0) != 0);
  }

  // The scratch rows were chosen by the condition already; they hold only the id, the
  // order value and the flag, so the condition is not applied to them again. Equal order
  // values keep committed rows first, then id order.
  SqliteStatement result = sorted.Prepare(
      Sql("SELECT %1%, %2% FROM %3% ORDER BY %4% %5%, %2%, %1%;", spec.idField,
          names::NewFlagColumn, spec.table, spec.orderColumn, Direction(spec)));
  std::vector<RowId> ids;
  while (result.Step()) ids.push_back(RowId{result.ColumnInt64(0, 0), result.ColumnInt64(1, 0) != 0});
  return ids;
}

void SqliteJournal::Commit() {
  if (path_.empty()) return;
  // After a merge failed and the journal could not be opened again, its file is still
  // committed and complete: the merge is simply tried again.
  if (database_.IsOpen()) {
    database_.Execute("COMMIT TRANSACTION;");
    database_.Close();
  }
  try {
    dataSource_.MergeJournal(path_);
  } catch (...) {
    // The database file is unchanged; take the kept journal up again so that the pending
    // changes stay visible and a later Commit can retry. The merge's failure is reported.
    try {
      OpenPrivate(database_, path_);
    } catch (...) {
      database_.Close();
    }
    throw;
  }
  RemoveTempFile(std::exchange(path_, std::string()));
  Begin();
}

}  // namespace vaultry
