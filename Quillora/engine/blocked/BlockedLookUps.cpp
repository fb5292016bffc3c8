// The kept read-only connection to the blocked-senders store; see BlockedLookUps.h.
#include "Quillora/engine/blocked/BlockedLookUps.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

#include "Quillora/Shared/Utility/VekException.h"

namespace Engine {
namespace {

// The look-up of IsBlocked, through the case-folding index the store is prepared with.
constexpr const char* kLookUp = "SELECT 1 FROM Blocked WHERE ADDRESS = ?1 COLLATE NOCASE LIMIT 1";
// A look-up while another connection commits waits for it, as long as the library's own
// connections wait, instead of failing at once with "database is locked".
constexpr int kBusyTimeoutMs = 60000;

struct CKeptStore {
  std::mutex lock;
  sqlite3* db = nullptr;
  sqlite3_stmt* lookUp = nullptr;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;

  void Close() {
    sqlite3_finalize(lookUp);
    sqlite3_close(db);
    lookUp = nullptr;
    db = nullptr;
    path.clear();
  }
  // Whether the file at path is the one this connection was opened on.
  bool Reads(const std::string& at) const {
    struct stat st {};
    return db != nullptr && at == path && ::stat(at.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
  }
};

CKeptStore& Kept() {
  static auto* kept = new CKeptStore;  // lives until exit: threads may look up while it ends
  return *kept;
}

[[noreturn]] void ThrowLibraryError(sqlite3* db) {
  ThrowVekException(db ? sqlite3_errmsg(db) : "out of memory", 0);
}

}  // namespace

bool IsKeptStore(const std::string& path) {
  CKeptStore& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  return kept.Reads(path);
}

void KeepStore(const std::string& path) {
  CKeptStore& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  kept.Close();
  // The identity first: a file replaced between the two looks is only read once more
  // under the old one's name, and the next look-up finds the difference.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  if (sqlite3_open_v2(path.c_str(), &kept.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_busy_timeout(kept.db, kBusyTimeoutMs) != SQLITE_OK ||
      sqlite3_prepare_v2(kept.db, kLookUp, -1, &kept.lookUp, nullptr) != SQLITE_OK) {
    const std::string text = kept.db ? sqlite3_errmsg(kept.db) : "out of memory";
    kept.Close();
    ThrowVekException(text, 0);
  }
  kept.path = path;
  kept.device = st.st_dev;
  kept.inode = st.st_ino;
}

std::optional<bool> LookUpInKeptStore(const std::string& path, std::string_view address) {
  CKeptStore& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  if (!kept.Reads(path)) {
    kept.Close();
    return std::nullopt;
  }
  sqlite3_stmt* statement = kept.lookUp;
  if (sqlite3_bind_text(statement, 1, address.data(), static_cast<int>(address.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    ThrowLibraryError(kept.db);
  const int step = sqlite3_step(statement);
  const std::string error = step == SQLITE_ROW || step == SQLITE_DONE ? "" : sqlite3_errmsg(kept.db);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (!error.empty()) ThrowVekException(error, 0);
  return step == SQLITE_ROW;
}

}  // namespace Engine
