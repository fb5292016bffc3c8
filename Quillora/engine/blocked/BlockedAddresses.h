// Engine::CBlockedAddresses: addresses put on the blocked list by a rule's action, kept in
// the SQLite database "blocked.db3" of the data folder (table Blocked, one ADDRESS per
// row) and reached through the vaultry library.
//
// Every use opens its own object, works and lets it go: open, look-ups and additions, a
// commit when rows were added, destruction. Rows added and not committed never reach the
// file. Look-ups of an object with no additions of its own go through the process's one
// kept read-only connection (BlockedLookUps.h), and the library's connection is made only
// for additions, or when the kept one cannot serve. An address is stored exactly as given; a look-up compares without regard to ASCII
// letter case through an index of its own, so its cost does not grow with the rows stored
// and no row other than the matches is ever read. Addresses reach SQL only as bound
// parameters: quotes or SQL inside an address stay data.
//
// Open, IsBlocked and Add report every failure of the library as CVekException with the
// library's text (code 0); Commit lets vaultry::Exception through unchanged.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vaultry {
class Connection;
class RowSet;
}  // namespace vaultry

namespace Engine {

inline constexpr std::string_view kBlockedDatabaseFileName = "blocked.db3";

class CBlockedAddresses {
 public:
  CBlockedAddresses();
  // The row set first, then the connection; pending additions are dropped.
  ~CBlockedAddresses();
  CBlockedAddresses(const CBlockedAddresses&) = delete;
  CBlockedAddresses& operator=(const CBlockedAddresses&) = delete;

  // Connects to "blocked.db3" in the data folder, creating the file, the table and the
  // indexes when missing (the case-folding index is added to a store of an older version);
  // a file that this process prepared and reads still needs none of that.
  CBlockedAddresses& Open();
  // At least one row, committed or added on this object, holds the address, letter case
  // aside.
  bool IsBlocked(std::string_view address);
  // A new row holding the address unchanged, in the journal until Commit.
  void Add(std::string_view address);
  void Commit();

 private:
  // The library's connection, the file, the table and the indexes made when missing.
  void Connect();

  bool m_opened = false;
  std::unique_ptr<vaultry::Connection> m_connection;
  // Made at the first Add with a condition that no row meets: it serves as the door for new
  // rows and never holds the identities of the stored ones.
  std::unique_ptr<vaultry::RowSet> m_newRows;
};

// The path of "blocked.db3" in the data folder.
std::string GetBlockedDatabasePath();

}  // namespace Engine
