// Message form and code names of the SQLite layer's failures.
#include "Components/vaultry/SqliteError.h"

#include <sqlite3.h>

namespace vaultry {

namespace {

struct CodeName {
  int code;
  const char* name;
};

// Only primary codes are listed, since ResultCodeName reduces an extended code to its low byte
// before it searches here.
constexpr CodeName kPrimaryCodes[] = {
    {SQLITE_OK, "SQLITE_OK"},
    {SQLITE_ERROR, "SQLITE_ERROR"},
    {SQLITE_INTERNAL, "SQLITE_INTERNAL"},
    {SQLITE_PERM, "SQLITE_PERM"},
    {SQLITE_ABORT, "SQLITE_ABORT"},
    {SQLITE_BUSY, "SQLITE_BUSY"},
    {SQLITE_LOCKED, "SQLITE_LOCKED"},
    {SQLITE_NOMEM, "SQLITE_NOMEM"},
    {SQLITE_READONLY, "SQLITE_READONLY"},
    {SQLITE_INTERRUPT, "SQLITE_INTERRUPT"},
    {SQLITE_IOERR, "SQLITE_IOERR"},
    {SQLITE_CORRUPT, "SQLITE_CORRUPT"},
    {SQLITE_NOTFOUND, "SQLITE_NOTFOUND"},
    {SQLITE_FULL, "SQLITE_FULL"},
    {SQLITE_CANTOPEN, "SQLITE_CANTOPEN"},
    {SQLITE_PROTOCOL, "SQLITE_PROTOCOL"},
    {SQLITE_EMPTY, "SQLITE_EMPTY"},
    {SQLITE_SCHEMA, "SQLITE_SCHEMA"},
    {SQLITE_TOOBIG, "SQLITE_TOOBIG"},
    {SQLITE_CONSTRAINT, "SQLITE_CONSTRAINT"},
    {SQLITE_MISMATCH, "SQLITE_MISMATCH"},
    {SQLITE_MISUSE, "SQLITE_MISUSE"},
    {SQLITE_NOLFS, "SQLITE_NOLFS"},
    {SQLITE_AUTH, "SQLITE_AUTH"},
    {SQLITE_FORMAT, "SQLITE_FORMAT"},
    {SQLITE_RANGE, "SQLITE_RANGE"},
    {SQLITE_NOTADB, "SQLITE_NOTADB"},
    {SQLITE_NOTICE, "SQLITE_NOTICE"},
    {SQLITE_WARNING, "SQLITE_WARNING"},
    {SQLITE_ROW, "SQLITE_ROW"},
    {SQLITE_DONE, "SQLITE_DONE"},
};

// The name comes from the primary code but the number stays as given: 5 gives "SQLITE_BUSY[5]: "
// and 261 gives "SQLITE_BUSY[261]: ", each followed by the message.
std::string FormatMessage(int code, const std::string& sqliteMessage) {
  return std::string(ResultCodeName(code)) + "[" + std::to_string(code) + "]: " + sqliteMessage;
}

}  // namespace

const char* ResultCodeName(int code) {
  // This test must precede the mask: 1000 & 0xff is 232, which matches no entry and would end as
  // UNKNOWN_ERROR.
  if (code == SqliteError::LayerCode) return "CPPSQLITE_ERROR";
  // An extended code keeps its primary code in the low byte: 2067 & 0xff is 19, SQLITE_CONSTRAINT.
  const int primary = code & 0xff;
  for (const CodeName& entry : kPrimaryCodes) {
    if (entry.code == primary) return entry.name;
  }
  return "UNKNOWN_ERROR";
}

// code_ keeps the code unmasked, so a caller that compares Code() with a primary code must allow
// for extended ones.
SqliteError::SqliteError(int code, const std::string& sqliteMessage)
    : std::runtime_error(FormatMessage(code, sqliteMessage)), code_(code) {}

}  // namespace vaultry
