// Passwords stored protected for the current user.
//
// A protected value is sealed with libsodium's crypto_secretbox under a per-user key kept
// in "$XDG_CONFIG_HOME/Brandvik/Quillora/protection.key" (mode 0600, outside the data
// folder, so a copy of the data folder carries no readable password). The key file is made
// whole and private before it gets its name, by whichever process comes first; it is read
// at every use, and one that another user owns or that others can still read is refused.
// Every value is sealed under a fresh random nonce. Its stored text
// starts with a byte the user cannot type, which tells it from a plain value:
//   0x01 + base64 of nonce and box     the inline form, used where it fits;
//   0x02 + 16 hexadecimal digits       a reference to an entry of the side file
//                                      "protected.cfg" in the data folder, for columns too
//                                      narrow for the inline form (64 characters and less).
// A value without the mark is a plain value of an earlier version: it reads as it stands
// and is protected when next written. A marked value that cannot be opened reads as empty
// and raises a warning that names no secret. Nothing here ever logs a password.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

bool IsProtectedText(std::string_view stored);

// The stored form of the secret, at most maxWidth bytes (0: no limit): the inline form
// when it fits, else a reference (which needs 17). `previous` is the stored value being
// replaced: when it is a reference, its side-file entry is reused rather than a new one
// added. nullopt, with the last platform error set, when the key or the side file cannot
// be used or maxWidth is below 17 (insufficient buffer, 122).
std::optional<std::string> ProtectText(std::string_view secret, size_t maxWidth = 0,
                                       std::string_view previous = {});

// The secret of a stored value: a plain value as it stands, a protected one opened, ""
// (with a warning to the sink below) when it cannot be opened.
std::string UnprotectText(std::string_view stored);
// The same without the warning: nullopt when a protected value cannot be opened, for
// callers that report it their own way.
std::optional<std::string> TryUnprotectText(std::string_view stored);

// The warning's text; it names no secret.
inline constexpr const char* kUnreadablePasswordWarning =
    "A stored password could not be read (its key is missing or it was changed); it is taken as empty.";

// Where warnings go; an empty function restores the default (standard error). The
// program points it at the event log.
using ProtectedTextWarningSink = std::function<void(const std::string& warning)>;
void SetProtectedTextWarningSink(ProtectedTextWarningSink sink);

}  // namespace Platform
