// The version file of a table and the crash-safe commit of a table upgrade.
//
// ".ver" is only ever replaced through a temporary file and a rename, so it is never
// short. An upgrade builds P + ".new" (with its ".ver", ".dat1", ".dat2") completely, and
// then commits it: a marker P + ".upgrade" that lists the companion files to move is
// written (atomically); the companions and the table are renamed over the old ones; ".ver"
// becomes 8192; the leftovers and finally the marker go. RecoverTableUpgrade, run by every
// open before the version is read, finishes a commit whose marker exists and removes the
// files of an upgrade that never reached its marker, so the old table stands.
//
// Before an upgrade changes anything, the table's files as they are (P and those of its
// ".ver", ".dat1", ".dat2", ".dat2.ver" and ".IDX" that hold bytes) are copied into a
// folder beside it, P + ".before-upgrade" (P + ".before-upgrade-2" and so on when that
// name is taken), so that an upgrade of a file that was not in the older layout after
// all loses nothing. The copy is made in P + ".before-upgrade.tmp" and renamed once all
// of it is on the disk; the newest folder serves again when it keeps exactly these
// bytes (an upgrade that stopped before its commit), so retries do not pile up copies.
#pragma once

#include <cstdint>
#include <string>

// The version in P + ".ver"; 512 when there is none; a short one is the internal error
// stable(892) with the platform error code.
uint32_t ReadTableVersion(const std::string& tablePath);
// Replaces P + ".ver"; a failure throws "Cannot write file" naming P + ".ver", with the
// platform error code (ThrowVekException: a CStorageException for a full disk and the like).
// Without sync only for a table that holds no record: its first record syncs the file.
void WriteTableVersion(const std::string& tablePath, uint32_t version, bool sync = true);

// Also removes the new file of a pack that stopped before its rename (TableFile.h).
// false (with the last platform error set) when an interrupted commit could not be
// finished; the table must then not be opened.
bool RecoverTableUpgrade(const std::string& tablePath);

// Commits the complete P + ".new" over P (the copy flushed to the disk, the marker,
// renames, ".ver", clean-up). Throws a CVekException when a step fails: before the marker
// the copy is removed and P stands as it was; after it a later RecoverTableUpgrade
// finishes the commit.
void CommitTableUpgrade(const std::string& tablePath);

// Keeps the files of table P aside as described above: the folder that holds them, or
// the empty text (last platform error set, the partial copy removed) when they could
// not all be copied; the upgrade must then wait.
std::string KeepTableFilesAside(const std::string& tablePath);
