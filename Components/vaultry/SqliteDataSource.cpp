// Committed rows in the SQLite database file, and the merge of a journal into it.
#include "Components/vaultry/SqliteDataSource.h"

#include "Components/vaultry/ColumnNames.h"
#include "Components/vaultry/Exceptions.h"
#include "Components/vaultry/JournalNames.h"
#include "Components/vaultry/SqliteError.h"
#include "Components/vaultry/StatementText.h"

namespace vaultry {

namespace names = journal_names;

SqliteDataSource::SqliteDataSource(const std::string& path) { database_.Open(path); }

std::string SqliteDataSource::GetValue(const QueryRequest& spec, const RowId& row,
                                       const std::string& column) {
  SqliteStatement statement =
      database_.Prepare(Sql("SELECT %1% FROM %2% WHERE %3%=?;", column, spec.table, spec.idField));
  statement.BindInt64(1, row.id);
  if (!statement.Step()) throw RowNotFoundError();
  return statement.ColumnText(0);
}

std::vector<RowId> SqliteDataSource::SelectIds(const QueryRequest& spec) {
  SqliteStatement statement =
      database_.Prepare(Sql("SELECT %1% FROM %2% WHERE %3% ORDER BY %4% %5%;", spec.idField,
                            spec.table, WhereText(spec), OrderColumn(spec), Direction(spec)));
  statement.BindTexts(1, spec.whereValues);
  std::vector<RowId> ids;
  while (statement.Step()) ids.push_back(RowId{statement.ColumnInt64(0, -1), false});
  return ids;
}

std::vector<Column> SqliteDataSource::GetColumns(const QueryRequest& spec) {
  // The result's columns are known once the statement is prepared, rows or not.
  SqliteStatement statement = database_.Prepare(Sql("SELECT * FROM %1% LIMIT 1;", spec.table));
  std::vector<Column> columns;
  for (int column = 0; column < statement.ColumnCount(); ++column) {
    columns.push_back(Column{statement.ColumnName(column), statement.DeclaredType(column)});
  }
  return columns;
}

RowValues SqliteDataSource::GetRow(const QueryRequest& spec, const RowId& row) {
  SqliteStatement statement =
      database_.Prepare(Sql("SELECT * FROM %1% WHERE %2%=?;", spec.table, spec.idField));
  statement.BindInt64(1, row.id);
  if (!statement.Step()) throw RowNotFoundError();
  RowValues values;
  for (int column = 0; column < statement.ColumnCount(); ++column) {
    values[statement.ColumnName(column)] = statement.ColumnValue(column);
  }
  return values;
}

std::vector<RowValues> SqliteDataSource::SelectIdsWithColumn(const QueryRequest& spec,
                                                             const std::string& column) {
  SqliteStatement statement = database_.Prepare(
      Sql("SELECT %1%, %2% FROM %3% WHERE %4% ORDER BY %5% %6%;", spec.idField, column,
          spec.table, WhereText(spec), OrderColumn(spec), Direction(spec)));
  statement.BindTexts(1, spec.whereValues);
  std::vector<RowValues> rows;
  while (statement.Step()) {
    RowValues values;
    values[spec.idField] = statement.ColumnValue(0);
    values[column] = statement.ColumnValue(1);
    rows.push_back(std::move(values));
  }
  return rows;
}

int SqliteDataSource::Execute(const std::string& sql) { return database_.Execute(sql); }

bool SqliteDataSource::TableExists(const std::string& name) { return database_.TableExists(name); }

void SqliteDataSource::MergeJournal(const std::string& journalPath) {
  // The path is bound, not quoted into the text: a name is never read as SQL.
  database_.Prepare(Sql("ATTACH DATABASE ? AS %1%;", names::ChangesAlias))
      .BindText(1, journalPath)
      .Run();
  const std::string detach = Sql("DETACH DATABASE %1%;", names::ChangesAlias);
  try {
    MergeTables();
  } catch (...) {
    try {
      database_.Execute(detach);
    } catch (const SqliteError&) {
      // The merge's own failure is the one to report.
    }
    throw;
  }
  database_.Execute(detach);
}

void SqliteDataSource::MergeTables() {
  database_.Execute("BEGIN TRANSACTION;");
  try {
    std::vector<std::string> tables;
    {
      SqliteStatement list = database_.Prepare(
          Sql("SELECT NAME FROM %1%.SQLITE_MASTER WHERE TYPE='table';", names::ChangesAlias));
      const int nameColumn = list.ColumnIndex("NAME");
      while (list.Step()) tables.push_back(list.ColumnText(nameColumn));
    }
    for (const std::string& table : tables) {
      if (table.find(names::BookkeepingMark) == std::string::npos) MergeTable(table);
    }
    database_.Execute("COMMIT TRANSACTION;");
  } catch (...) {
    // Some failures end the transaction themselves; then there is nothing left to undo.
    try {
      database_.Execute("ROLLBACK TRANSACTION;");
    } catch (const SqliteError&) {
    }
    throw;
  }
}

void SqliteDataSource::MergeTable(const std::string& table) {
  const std::string source = Sql("%1%.%2%", names::ChangesAlias, table);
  QueryRequest journalTable;
  journalTable.table = source;
  std::vector<std::string> columns;
  for (const Column& column : GetColumns(journalTable)) {
    if (!SameColumnName(column.name, names::NewFlagColumn)) columns.push_back(column.name);
  }
  // The deleted-ids table has one column, named like the table's id column.
  SqliteStatement deleted =
      database_.Prepare(Sql("SELECT * FROM %1%%2%;", source, names::DeletedIdsSuffix));
  const std::string idColumn = deleted.ColumnName(0);

  // Changed copies of committed rows go in first, under their own ids. Were a new row
  // inserted before them, it could take the id of a committed row that another connection
  // deleted meanwhile, and the copy would then replace it.
  database_.Execute(Sql("INSERT OR REPLACE INTO MAIN.%1% (%2%) SELECT %2% FROM %3% WHERE %4%=0;",
                        table, JoinNames(columns), source, names::NewFlagColumn));

  // The deletions take only rows that are in the file now. The new rows inserted next get
  // ids the file chooses, which may be an id listed here whose row is already gone; a
  // deletion by that id would take the new row instead.
  std::vector<SqlValue> present;
  const std::string findRow = Sql("SELECT 1 FROM MAIN.%1% WHERE %2%=?;", table, idColumn);
  while (deleted.Step()) {
    const SqlValue id = deleted.ColumnValue(0);
    if (database_.Prepare(findRow).Bind(1, id).Step()) present.push_back(id);
  }

  // Rows new in the journal carry provisional ids; they go in with a NULL id, in the order
  // they were made, so that the file's integer primary key gives them fresh ones. The
  // journal keeps its own ids, so a merge that fails leaves the journal as it was and can
  // be tried again.
  std::vector<std::string> selected;
  for (const std::string& column : columns) {
    selected.push_back(SameColumnName(column, idColumn) ? std::string("NULL") : column);
  }
  database_.Execute(Sql("INSERT OR REPLACE INTO MAIN.%1% (%2%) SELECT %3% FROM %4% WHERE %5%=1 "
                        "ORDER BY %4%.%6%;",
                        table, JoinNames(columns), JoinNames(selected), source,
                        names::NewFlagColumn, idColumn));

  const std::string deleteRow = Sql("DELETE FROM MAIN.%1% WHERE %2%=?;", table, idColumn);
  for (const SqlValue& id : present) {
    try {
      database_.Prepare(deleteRow).Bind(1, id).Run();
    } catch (const SqliteError&) {
      // A row that cannot be deleted stays; the other deletions still go ahead.
    }
  }
}

}  // namespace vaultry
