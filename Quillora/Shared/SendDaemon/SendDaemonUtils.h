// Copying, writing and moving message files into a folder of the send daemon, and the
// small folder helpers under the account and batch folders.
//
// Every new message file gets a new unique name "n.eml" in the target folder, of the form
// the unique-name functions give (Folders.h). A file never shows up there half written:
// copies and written texts are made under a unique temporary name "n.tmp", which no
// reader of "*.eml" picks up, and then renamed onto the new name. A move is one rename
// that claims a free name (it never replaces a file), so a crash leaves the message in
// exactly one folder; only across file systems is it a copy (made the same way) followed
// by deleting the source, and when that deletion fails the copy is removed again. On a
// file system that cannot rename without replacing, the name is first reserved by an
// empty file that the rename replaces; a crash between the two leaves that empty file,
// which holds no message.
//
// All functions answer false with the reason as the last error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

bool CopyMessageToFolder(const std::string& source, const std::string& folder, std::string& newPath);
// The text in text mode (each line feed becomes CR LF).
bool WriteMessageToFolder(const std::string& text, const std::string& folder, std::string& newPath);
// The moved file keeps its creation time.
bool MoveMessageToFolder(const std::string& source, const std::string& folder, std::string& newPath);

// Whether the last component of the path begins with ".".
bool IsDotName(std::string_view path);

// The names (not paths) of the subfolders of folder whose names do not begin with ".", in
// the order the file system lists them; empty when the folder cannot be read.
std::vector<std::string> ListSubfolderNames(const std::string& folder);

// The number of "*.eml" entries of a folder; false when it cannot be counted.
bool CountMessageFiles(const std::string& folder, int& count);

// The current time in seconds since 1970.
int64_t CurrentTime();

// Tests only: where the candidate names of new message files come from (empty: random).
void SetMessageNameSourceForTests(std::function<std::string()> source);

}  // namespace SendDaemon
