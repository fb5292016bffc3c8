// Outgoing messages: PrepareAndQueueMessage per message (with the blocked test it makes),
// and the blocked-sender look-up, with and without opening the store, over 0, 10 000 and
// 100 000 stored rows. The look-up must cost the same at every size.
//
// Runs in a private data folder made here. Run: build/bench/outgoing/bench_outgoing
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/messaging/Message.h"

namespace {

std::filesystem::path g_root;

// A store of exactly `rows` addresses, written straight with SQLite in one transaction.
void FillStore(int rows) {
  std::filesystem::remove(Engine::GetBlockedDatabasePath());
  Engine::CBlockedAddresses().Open();  // the schema as the program makes it
  sqlite3* db = nullptr;
  sqlite3_open(Engine::GetBlockedDatabasePath().c_str(), &db);
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Blocked (ADDRESS) VALUES (?);", -1, &insert, nullptr);
  for (int i = 0; i < rows; ++i) {
    const std::string address = "Blocked.Sender" + std::to_string(i) + "@Example.com";
    sqlite3_bind_text(insert, 1, address.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Open, look up (alternately a stored and an unknown address) and close, as each
// outgoing message and each blocked-sender condition does.
void BM_BlockedOpenAndLookUp(benchmark::State& state) {
  FillStore(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    const std::string address = (i++ % 2 != 0 || state.range(0) == 0)
                                    ? "nobody@example.org"
                                    : "blocked.sender" + std::to_string(state.range(0) / 2) + "@example.com";
    benchmark::DoNotOptimize(Engine::CBlockedAddresses().Open().IsBlocked(address));
  }
}
BENCHMARK(BM_BlockedOpenAndLookUp)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The look-up alone on an open store.
void BM_BlockedLookUp(benchmark::State& state) {
  FillStore(static_cast<int>(state.range(0)));
  Engine::CBlockedAddresses store;
  store.Open();
  for (auto _ : state) benchmark::DoNotOptimize(store.IsBlocked("blocked.sender7@example.com"));
}
BENCHMARK(BM_BlockedLookUp)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One reply-sized message with overrides and data fields, prepared and queued, over a
// store of 10 000 blocked rows.
void BM_PrepareAndQueue(benchmark::State& state) {
  FillStore(10000);
  CMessage message;
  message.Parse(
      "From: \"Sales Desk\" <sales@example.com>\nTo: \"Joe Public\" <joe@example.org>\nSubject: Prices\n"
      "X-Vek-Subject-Override: Re: prices for $(First-Name)\nContent-Type: text/plain; charset=utf-8\n\n" +
      std::string(40, 'x') + "\nDear $(First-Name),\nthe price list for $(Email) follows.\n" +
      std::string(2000, 'y') + "\n");
  const std::string queue = (g_root / "queue").string();
  for (auto _ : state) {
    CMessage copy(message);
    PrepareAndQueueMessage(copy, queue);
  }
  std::filesystem::remove_all(queue);
}
BENCHMARK(BM_PrepareAndQueue)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillora-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  g_root = pattern;
  ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_root);
  return 0;
}
