// Whole text files, file counts, creation times and stream copies.
//
// Text files are written in text mode (each line feed becomes CR LF) and read back with
// CR LF turned into a line feed; a lone CR stays. New files are 0600. A file's creation
// time is kept in its modification time (Linux cannot set a birth time): rewriting a
// file in place keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Creates or replaces the file. Throws "Error saving file \"path\": reason" (ThrowSaveFileError).
void WriteTextFile(std::string_view text, std::string_view path);
bool TryWriteTextFile(std::string_view text, std::string_view path);

// The whole file as text. Throws "Error reading file \"path\": reason" (ThrowReadFileError).
std::string ReadTextFile(std::string_view path);
bool TryReadTextFile(std::string_view path, std::string& text);

// Whether anything is at the path. One that cannot be looked at (a folder on the way that
// may not be searched, an I/O error) throws as ThrowReadFileError does: a file that may be
// there never passes for one that is not.
bool IsPathThere(std::string_view path);

// Copies a file the program ships into place when nothing is at the target yet: a file
// the user keeps there is success and stays untouched. False when a copy was needed and
// the shipped file cannot be read or the target written. Never throws.
bool CopyShippedFileIfMissing(std::string_view shippedPath, std::string_view target);

// The texts those two throw, for the failure just reported by the platform layer.
std::string SaveFileErrorText(std::string_view path);
std::string ReadFileErrorText(std::string_view path);
// That failure thrown (CStorageException when the platform's code is a storage failure,
// VekException.h) or stored as the last error with its kind (LastError.h).
[[noreturn]] void ThrowSaveFileError(std::string_view path);
[[noreturn]] void ThrowReadFileError(std::string_view path);
// After DeleteFolderTree failed: "Error removing folder \"path\": reason", thrown the same way.
[[noreturn]] void ThrowRemoveFolderError(std::string_view path);
void SetLastErrorToSaveFileError(std::string_view path);
void SetLastErrorToReadFileError(std::string_view path);

// How many entries of the folder match the pattern ('*', '?', without regard to case).
// False with "Path is not directory" as the last error when the folder is not one.
bool CountFiles(std::string_view folder, std::string_view pattern, int& count);

// The creation time in seconds since 1970 UTC; false with the last error set.
bool GetFileCreationTime(std::string_view path, int64_t& time);
bool SetFileCreationTime(std::string_view path, int64_t time);

// Copies from the source descriptor's position to the target's in 64 KiB blocks.
bool CopyFileStream(int sourceFd, int targetFd);
// Copies the source from the offset on into a new (or replaced) target.
bool CopyFileTail(std::string_view sourcePath, int64_t offset, std::string_view targetPath);
// Appends the whole source to the end of an existing target.
bool AppendFile(std::string_view sourcePath, std::string_view targetPath);
// Both refuse a target that is the source file itself (by any name), with the sharing
// violation (32) as the last error, and leave it as it was.
