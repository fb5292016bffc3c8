// File-system calls the utility layer builds on, each reporting failure through the last
// platform error (Windows numbering).
//
// Text mode is ours: a line feed is written as CR LF and CR LF is read as a line feed; a
// lone CR stays. Files that the program creates are 0600. A file's creation time, which
// Linux cannot set, is kept in its modification time: a rewrite in place keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

std::string ToCrLf(std::string_view text);
std::string FromCrLf(std::string_view bytes);

// The whole file as bytes.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Creates or replaces the file (0600 when new) with the bytes; an existing file keeps its
// creation time. A symbolic link in the file's place is written through only when it
// belongs to this user; another user's link is refused (access denied).
bool WriteWholeFile(const std::string& path, std::string_view bytes);
// Creates an empty file that must not exist yet (O_EXCL, 0600). errno-style: 0 on
// success, EEXIST when the name is taken, another errno otherwise (last error set too).
int CreateNewFile(const std::string& path);

// Deletes the folder and everything in it. Symbolic links are removed, never followed,
// so nothing outside the folder is touched; a folder given as a symbolic link is refused.
// Stops at the first entry that cannot be removed, leaving the rest in place.
bool DeleteTree(const std::string& folder);

// Reads the source to its end, starting where its offset stands, and writes everything at
// the target's offset, 65536 bytes per read.
bool CopyDescriptor(int source, int target);

// The creation time (kept in the modification time) in seconds since 1970 UTC.
bool GetCreationTime(const std::string& path, int64_t& seconds);
bool SetCreationTime(const std::string& path, int64_t seconds);

// Whether a file name matches a pattern of '*' (any run) and '?' (one byte), without
// regard to case; "*.*" matches every name, also one without a dot.
bool MatchNamePattern(std::string_view name, std::string_view pattern);

}  // namespace Platform
