// Small POSIX file steps of the record store.
//
// Every failure leaves the platform error code (Windows numbering) of its errno as the
// calling thread's last platform error. ReplaceFileContents is the one way the store
// rewrites a small file that must never be seen half-written (version files, upgrade
// markers): the bytes go to a temporary file beside it, reach the disk, and are renamed
// over the target, so a crash leaves either the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace StoreFiles {

bool Exists(const std::string& path);
// Removes a file; true when it is gone afterwards (also when it was never there).
bool Remove(const std::string& path);
bool Rename(const std::string& from, const std::string& to);
// Flushes a file's bytes to the disk; false (with the last platform error set) when the
// file could not be opened or flushed.
bool SyncFile(const std::string& path);
// Flushes the folder entry of path (renames and creations) to the disk; false (with the
// last platform error set) when the folder could not be opened or flushed.
bool SyncFolderOf(const std::string& path);
// With sync off the bytes and the rename are not forced to the disk: for a version file of
// a table that holds nothing yet, which its first record makes durable (TableFile.cpp).
bool ReplaceFileContents(const std::string& path, const void* data, size_t size, bool sync = true);
// Copies a file's bytes into a new file (0600; an existing one is replaced) and flushes
// them to the disk; false (with the last platform error set) when any step failed.
bool CopyFile(const std::string& from, const std::string& to);
// Whether two files hold the same bytes; false also when either cannot be read.
bool SameContents(const std::string& a, const std::string& b);
// A new folder (0700); false when it could not be made, also when the name is taken.
bool MakeFolder(const std::string& path);
// Removes a folder and everything in it; true when it is gone (also when it never was).
bool RemoveFolder(const std::string& path);

// The file's length, or -1 when it cannot be read.
int64_t Length(int fd);
int64_t Length(const std::string& path);

// pread/pwrite until done; answer the number of bytes moved (short only at the end of
// the file or on an error, with errno set).
size_t ReadAt(int fd, void* buffer, size_t size, int64_t offset);
bool WriteAt(int fd, const void* data, size_t size, int64_t offset);

// A process-unique key of a file path: absolute and lexically normal, so two spellings
// of one path meet in the registries of open files.
std::string PathKey(const std::string& path);

}  // namespace StoreFiles
