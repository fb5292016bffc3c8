// How the blocked-senders store performs through the library: the look-up the program
// makes for every received message (a query over the whole table, then Find by address)
// and blocking one address (add a row, commit), over stores of growing size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Components/vaultry/Connection.h"
#include "Components/vaultry/Query.h"
#include "Components/vaultry/Row.h"
#include "Components/vaultry/RowSet.h"

namespace {

// Owns a temporary folder and a database in it for the length of one benchmark run, so runs never
// see each other's rows.
class Store {
 public:
  explicit Store(std::int64_t addresses) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-vaultry-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    connection_->Open((folder_ / "blocked.db3").string());
    // The recursive query counts from 1 up to the requested number, so 100 gives sender1 to
    // sender100.
    connection_->Execute(
        "CREATE TABLE Blocked (ID INTEGER PRIMARY KEY, ADDRESS TEXT);"
        "CREATE INDEX BlockedByAddress ON Blocked (ADDRESS);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(addresses) +
        ") INSERT INTO Blocked (ADDRESS) SELECT 'sender' || i || '@example.com' FROM n;");
  }
  ~Store() {
    // Members are destroyed only after this body ends, so the connection is released by hand
    // before its folder is deleted.
    connection_.reset();
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which would end the program from a
    // destructor.
    std::filesystem::remove_all(folder_, ignored);
  }

  // Sets no condition, so the row set covers the whole table. The query is destroyed on return;
  // the caller owns the row set.
  std::unique_ptr<vaultry::RowSet> All() {
    std::unique_ptr<vaultry::Query> query(connection_->CreateQuery());
    query->SetTable("Blocked");
    query->SetIdField("ID");
    return std::unique_ptr<vaultry::RowSet>(query->Execute());
  }

  vaultry::Connection& Connection() { return *connection_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<vaultry::Connection> connection_{CreateConnection()};
};

void BM_IsBlocked(benchmark::State& state) {
  Store store(state.range(0));
  // Picks an address from the middle that is sure to exist: sender50 of 100.
  const std::string condition = "ADDRESS='sender" + std::to_string(state.range(0) / 2) + "@example.com'";
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.All()->Find(condition));
  }
}
BENCHMARK(BM_IsBlocked)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BlockAndCommit(benchmark::State& state) {
  Store store(state.range(0));
  std::int64_t next = 0;
  for (auto _ : state) {
    auto rows = store.All();
    // The counter keeps each address new, and the table grows by one row per iteration, so the
    // argument is only the starting size. The temporary row is destroyed at the end of this
    // statement, before the commit.
    std::unique_ptr<vaultry::Row>(rows->AddRow())->Set("ADDRESS", "new" + std::to_string(next++) + "@example.com");
    store.Connection().Commit();
  }
}
BENCHMARK(BM_BlockAndCommit)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
