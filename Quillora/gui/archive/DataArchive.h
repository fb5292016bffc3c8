// The data folder as one zip archive: writing it, and replacing the folder's content by an
// archive's without ever leaving the folder half-replaced.
//
// Backup: every file and folder below the data folder, names relative to it with '/',
// deflate at the default level, each entry with its modification time and Unix mode.
// Names beginning with a dot are left out with all below them, and so are symbolic links,
// special files and the instance lock file. The archive is written under a temporary name
// in the chosen folder and renamed over the chosen path only when complete, so a failed
// backup leaves an older archive of that name as it was.
//
// Restore: an archive that lacks what every backup holds at its top, the settings file and
// the autoresponder table, is refused before anything is extracted (a zip of something
// else would otherwise replace the data whole). Then the whole archive is checked and
// extracted, with every entry's CRC and size checked, into a staging folder beside the
// data folder before anything of the data folder is touched; an entry with a refused name
// or kind (ArchiveEntryName.h), an encrypted entry or any read error fails the restore
// there. Only then are the data
// folder's entries moved aside (into a folder beside it) and the staged ones moved in,
// by renames on the same file system; a failed rename puts everything back. The folder
// itself, its instance lock file and any socket in it stay, so the working directory, the
// running instance's lock and its activation socket remain valid. The moved-aside
// entries are deleted after success.
//
// Both refuse an archive path that lies inside the data folder (see IsPathInsideFolder).
// A failure answers false and leaves its cause as this thread's last-error text; a failed
// restore's text ends by telling what became of the data folder's content: kept as it was
// (kRestoreKeptData), or, should even putting it back have failed, the folder beside it
// where it now lies (which is then not removed).
#pragma once

#include <string>

// The instance lock file of the data folder, which neither backup nor restore touches.
std::string InstanceLockFileName();

// Whether path, once symbolic links and "."/".." parts are resolved (as far as it exists),
// is the folder itself or lies below it.
bool IsPathInsideFolder(const std::string& path, const std::string& folder);

inline constexpr const char* kRestoreKeptData = "Your current data files were kept.";

bool ZipDataFolder(const std::string& dataFolder, const std::string& archivePath);
bool UnzipDataFolder(const std::string& archivePath, const std::string& dataFolder);

// Whether the archive holds the settings file and the autoresponder table as files at its
// top level, by the names the program opens them; false, with the reason as last-error
// text, when it does not or cannot be read. Only the archive's directory is read.
bool HoldsBackupFiles(const std::string& archivePath);

// The checking extraction step of a restore on its own: every entry of the archive into
// the folder, which exists and is empty; false at the first refused entry or read error,
// leaving what was written so far for the caller to remove.
bool ExtractArchive(const std::string& archivePath, const std::string& folder);
