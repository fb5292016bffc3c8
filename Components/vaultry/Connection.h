// A connection to one SQLite database file: the object a caller of the vaultry library holds.
//
// Obtained from CreateConnection, which the library exports by name. Changes made through
// rows and row sets wait in the connection's private journal and reach the file only on
// Commit; Execute runs statements on the file directly. The caller owns the connection and
// every query, row set and row obtained from it, deletes them through their virtual
// destructors, and keeps the connection alive until the others are gone. Everything here
// belongs to one thread at a time. Failures are vaultry::Exception (Exceptions.h).
#pragma once

#include <string>

#include "Components/vaultry/Export.h"

namespace vaultry {

class Query;

class VAULTRY_API Connection {
 public:
  Connection();
  Connection(const Connection&);
  Connection& operator=(const Connection&);
  virtual ~Connection();

  // Opens the database file (SQLite creates it when missing) and begins a new journal;
  // pending changes of an earlier Open are dropped. On failure the connection is unchanged.
  virtual void Open(const std::string& path) = 0;
  // Runs every statement of the text on the file, outside the journal; returns how many
  // rows the final INSERT, UPDATE or DELETE in the text affected.
  virtual int Execute(const std::string& sql) = 0;
  // True when the file's schema has a table of exactly this name.
  virtual bool TableExists(const std::string& name) = 0;
  // A new query with nothing set yet; works before Open.
  virtual Query* CreateQuery() = 0;
  // Writes every pending change into the file in one transaction and begins a new journal.
  virtual void Commit() = 0;
};

}  // namespace vaultry

// The library's factory: a new, not yet opened connection that the caller owns.
extern "C" VAULTRY_API vaultry::Connection* CreateConnection();
