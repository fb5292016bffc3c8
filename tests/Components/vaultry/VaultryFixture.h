// A connection from the library's factory on a database file in a scratch folder, and
// short ways to query it through the library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Components/vaultry/Connection.h"
#include "Components/vaultry/Exceptions.h"
#include "Components/vaultry/Query.h"
#include "Components/vaultry/Row.h"
#include "Components/vaultry/RowSet.h"
#include "tests/Components/vaultry/VaultryTestSupport.h"

namespace vaultry {
// Row identities in test failure messages.
inline void PrintTo(const RowId& id, std::ostream* out) {
  *out << "{" << id.id << (id.isNew ? ", new}" : ", committed}");
}
}  // namespace vaultry

namespace vaultry_test {

template <typename T>
using Owned = std::unique_ptr<T>;

class VaultryFixture : public ::testing::Test {
 public:
  VaultryFixture() : database_(folder_.Path("test.db3")), connection_(CreateConnection()) {}

  // Opens the database and creates the table Items with committed rows named as given
  // (ids 1, 2, ...).
  void OpenWithItems(const std::vector<std::string>& names = {}) {
    connection_->Open(database_.string());
    connection_->Execute("CREATE TABLE Items (ID INTEGER PRIMARY KEY, NAME TEXT, SCORE INTEGER);");
    for (const std::string& name : names) {
      connection_->Execute("INSERT INTO Items (NAME) VALUES ('" + name + "');");
    }
  }

  Owned<vaultry::Query> QueryOf(const std::string& table, const std::string& idField) {
    Owned<vaultry::Query> query(connection_->CreateQuery());
    query->SetTable(table);
    query->SetIdField(idField);
    return query;
  }

  // The rows of Items through this connection or another one.
  Owned<vaultry::RowSet> Select(const std::string& where = "", const std::string& order = "",
                                bool ascending = true, vaultry::Connection* connection = nullptr) {
    Owned<vaultry::Query> query((connection ? connection : connection_.get())->CreateQuery());
    query->SetTable("Items");
    query->SetIdField("ID");
    query->SetWhere(where);
    query->SetOrder(order, ascending);
    return Owned<vaultry::RowSet>(query->Execute());
  }

  static std::vector<std::string> Column(vaultry::RowSet& rows, const std::string& column) {
    std::vector<std::string> values;
    for (int i = 0; i < rows.GetCount(); ++i) {
      values.push_back(Owned<vaultry::Row>(rows.GetRow(i))->Get(column));
    }
    return values;
  }

  static std::vector<vaultry::RowId> Ids(vaultry::RowSet& rows) {
    std::vector<vaultry::RowId> ids;
    for (int i = 0; i < rows.GetCount(); ++i) ids.push_back(Owned<vaultry::Row>(rows.GetRow(i))->GetId());
    return ids;
  }

  // Adds a row through the set and gives it a name.
  static vaultry::RowId AddNamed(vaultry::RowSet& rows, const std::string& name) {
    Owned<vaultry::Row> row(rows.AddRow());
    row->Set("NAME", name);
    return row->GetId();
  }

  std::string Shell(const std::string& sql) { return ShellQuery(database_, sql); }

  ScratchFolder folder_;
  std::filesystem::path database_;
  Owned<vaultry::Connection> connection_;
};

}  // namespace vaultry_test
