// Which names of a zip archive may be written back into the data folder.
//
// An archive comes from outside: a hostile one could name a file "/etc/x", "../x",
// "C:\x" or "a\..\..\x" so that extracting it writes beside or above the data folder, or
// carry a symbolic link that a later entry writes through. Only plain relative names made
// of '/'-separated parts, none of them empty, "." or "..", with no backslash and no drive,
// pass; and only regular files and folders, never links or other special files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ArchiveEntryKind {
  File,
  Folder,
  Refused,
};

// The name as the archive stores it ("Mail/" for a folder), the host system that made the
// entry (the high byte of "version made by": 0 MS-DOS, 3 Unix, 19 OS X) and its external
// attributes (Unix mode in the upper 16 bits for Unix hosts, DOS attributes in the low byte).
ArchiveEntryKind ClassifyArchiveEntry(std::string_view name, unsigned hostSystem, uint32_t externalAttributes);

// The name without a trailing '/' (what the entry becomes below the target folder);
// only for a name that ClassifyArchiveEntry accepted.
std::string ArchiveEntryPath(std::string_view name);
