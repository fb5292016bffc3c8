// The version file of a table and the crash-safe commit of a table upgrade.
//
// ".ver" is only ever replaced through a temporary file and a rename, so it is never
// short. An upgrade builds P + ".new" (with its ".ver", ".dat1", ".dat2") completely, and
// then commits it: a marker P + ".upgrade" that lists the companion files to move is
// written (atomically); the companions and the table are renamed over the old ones; ".ver"
// becomes 8192; the leftovers and finally the marker go. RecoverTableUpgrade, run by every
// open before the version is read, finishes a commit whose marker exists and removes the
// files of an upgrade that never reached its marker, so the old table stands.
#pragma once

#include <cstdint>
#include <string>

struct CSTableColumnDef;

// The version in P + ".ver"; 512 when there is none; a short one is the internal error
// stable(892) with the platform error code.
uint32_t ReadTableVersion(const std::string& tablePath);
// Replaces P + ".ver"; failure is the internal error stable(913) with the platform error code.
// Without sync only for a table that holds no record: its first record syncs the file.
void WriteTableVersion(const std::string& tablePath, uint32_t version, bool sync = true);

// Whether the file fd of table P really holds the older layout of version, so that
// reading it in that layout (and upgrading it) cannot scramble it: every whole record
// reads as a record of that layout, and the file does not also read as one of the
// current layout (one or more whole current records, each of them sound, and after
// them at most the beginning of one more: starting with its status, or all zero when
// the file is not whole in the older layout either). A torn last record therefore does
// not make a current table look older.
// A record is sound when its status is 'N' or 'Y' (or it is all zero: an append that
// stopped before its status), each text column holds its terminating zero and each memo
// offset is -1 or not negative; in the older layout a memo offset must also lie inside
// P + ".dat1" (a missing one holds none). An empty file and a version whose records are
// as long as the current ones are not judged (true); neither is a version that lays out
// no column at all, unless the file reads as a current table.
bool FileHoldsOlderLayout(int fd, const std::string& tablePath, const CSTableColumnDef* schema, uint32_t version);

// Also removes the new file of a pack that stopped before its rename (TableFile.h).
// false (with the last platform error set) when an interrupted commit could not be
// finished; the table must then not be opened.
bool RecoverTableUpgrade(const std::string& tablePath);

// Commits the complete P + ".new" over P (the copy flushed to the disk, the marker,
// renames, ".ver", clean-up). Throws a CVekException when a step fails: before the marker
// the copy is removed and P stands as it was; after it a later RecoverTableUpgrade
// finishes the commit.
void CommitTableUpgrade(const std::string& tablePath);
