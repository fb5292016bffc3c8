// The process's one read-only SQLite connection to the blocked-senders store, for look-ups
// that have no additions of their own to see.
//
// A rule with the blocked-sender condition and every prepared reply look up one address
// each; opening the store for each of them (the library's connection, its change journal
// and the reading of the schema) cost several times the look-up itself. This connection is
// opened once and kept, with its statement prepared. Every look-up is its own read
// transaction, so it sees every addition committed by any object before it. The store's
// file is looked at first: one replaced or removed under its name (its device and inode
// differ; while this connection holds the old file open, no new file can have its inode)
// closes the connection, and the caller prepares the store again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Engine {

// Whether the file at path is the one the kept connection reads, whose schema was checked
// when it was opened.
bool IsKeptStore(const std::string& path);
// Opens the kept connection on the file at path (just prepared by the caller) and
// prepares the look-up; the library's text on failure (CVekException, code 0).
void KeepStore(const std::string& path);
// Whether a row of the kept store holds the address, letter case aside; nothing when the
// file at path is not the kept store any more.
std::optional<bool> LookUpInKeptStore(const std::string& path, std::string_view address);

}  // namespace Engine
