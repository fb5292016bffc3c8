// Joining, splitting and testing paths.
//
// '/' is the separator written. Every function that splits accepts '/' and '\' alike, and
// relative names spelled with '\' ("Mail\Inbox") become '/' where they enter: JoinPath
// and the tests turn every '\' into '/'. Names are used exactly as spelled.
#pragma once

#include <string>
#include <string_view>

// '\' turned into '/', the form in which a path reaches the system.
std::string ToSystemPath(std::string_view path);

// The name alone for an empty folder; folder + name when the folder ends with a
// separator; otherwise folder + '/' + name. The name may be a relative path ("Mail\Inbox"),
// so JoinPath itself keeps a name from outside (an attachment's file name, any name taken
// from mail or a server) in the folder only after GetFileName has reduced it: pass such a
// name through GetFileName and refuse an empty result before joining it.
std::string JoinPath(std::string_view folder, std::string_view name);

// The last component; a separator at the very end belongs to it ("a/b/" gives "b/").
// The path counts up to its first NUL only, as the system reads it, and a last component
// "." or ".." gives "" (no file name), so the result joined to a folder stays inside it.
std::string GetFileName(std::string_view path);

// The path without its last component and the one separator before it ("" for a bare
// name; "/" for a name right under the root).
std::string GetFolderPath(std::string_view path);

// What follows the last dot of the name (searching backwards from the end); "" if the
// search reaches a separator first or finds no dot at all.
std::string GetFileExtension(std::string_view path);

// The path without the extension and the dot that GetFileExtension stops at.
std::string RemoveFileExtension(std::string_view path);

// After removing one trailing separator: whether the path exists (any kind), or is a folder.
bool PathExists(std::string_view path);
bool IsDirectory(std::string_view path);

// The absolute, lexically normal form (symbolic links are not resolved) without a
// trailing separator; "" when it cannot be formed.
std::string GetFullPath(std::string_view path);

// False when either path is missing; otherwise whether both name the same file or folder
// (one device and inode), so links, "..", '\' and trailing separators do not matter.
bool IsSamePath(std::string_view first, std::string_view second);

// The folder of the running program file; "" on failure.
std::string GetProgramFolder();

// Whether the process's current folder became the path.
bool ChangeDirectory(std::string_view path);
