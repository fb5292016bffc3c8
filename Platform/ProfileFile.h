// INI ("profile") files with the reading and writing rules the program was built on.
//
// Sections and keys are found without regard to case (ASCII). A missing file, section or
// key yields the caller's default; a key that is present but empty yields "" as text and
// the default as a number. A value is trimmed of blanks and loses one pair of enclosing
// quotes, and the writer quotes a value that starts or ends with a blank or a quote, so
// every value reads back as written. Reads are cut at 1023 bytes. A write creates the file
// and the section when missing and changes only its own key; the file is replaced through
// a temporary file and a rename, so a reader never sees half of it.
//
// Every read goes to the file: a value written by one thread is seen by the next read of
// another. Parsed files are kept in a cache, but an entry is used only while the file's
// device, inode, size, modification and change times are those it was parsed from, which
// costs one stat per read instead of a parse; a file changed by someone else within the
// last two seconds is parsed at every read, since the file times are too coarse to show a
// second change in place. All calls are serialised within the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Platform {

inline constexpr size_t kProfileValueLimit = 1023;

// The value of a key after trimming and unquoting, cut to `limit` bytes; nullopt when the
// file, the section or the key is missing.
std::optional<std::string> ReadProfileValue(const std::string& path, std::string_view section,
                                            std::string_view key,
                                            size_t limit = kProfileValueLimit);

// Every key of a section with its value as ReadProfileValue gives it, under the key's
// name folded to ASCII lower case; empty when the file or the section is missing. One
// look at the file answers for all of them.
std::unordered_map<std::string, std::string> ReadProfileSection(const std::string& path,
                                                                std::string_view section,
                                                                size_t limit = kProfileValueLimit);

// The value, or the default (cut alike) when the key is missing.
std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue);

// The value read as a number (ParseProfileNumber); the default when the key is missing or
// its value is empty.
int32_t GetProfileInt(const std::string& path, std::string_view section, std::string_view key,
                      int32_t defaultValue);

// Leading sign and decimal digits, stopping at the first other character ("12abc" is 12,
// "abc" is 0); values beyond the 32-bit range stop at its ends.
int32_t ParseProfileNumber(std::string_view text);

// Writes one key. False, with the last platform error set, when the file cannot be
// written, or when the value holds a line break, the section a ']' or a line break, or
// the key is blank or holds '=' or a line break (invalid parameter, 87): such a write
// would corrupt the file's other lines.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

// How many profile writes of this process have reached their file so far, whatever the
// file. It goes up after the new file is in place, so a cache that read this number before
// it looked at a file knows the file may be newer when the number has changed since.
uint64_t ProfileWriteCount();

}  // namespace Platform
