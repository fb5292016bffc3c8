// Dial-up links through pppd: what the dial-up controller (Pelorn) and the main program's
// dial-up control share.
//
// The phonebook is pppd's peers folder: an entry is a regular file there, named by the
// entry. The controller runs "pppd call NAME updetach" and finds running links by
// reading the command lines of the processes. Its answer is one 32-bit code: 0 success,
// kLinkNoConnection (-1), kLinkBadCommandLine (87), a pppd exit status, or one of our
// own codes below for what pppd cannot say. Exit statuses hold only 8 bits, so the
// controller also writes the whole code (4 bytes, native order) to the descriptor named
// by kResultFdVariable when the caller passed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

inline constexpr uint32_t kLinkSuccess = 0;
inline constexpr uint32_t kLinkNoConnection = 0xFFFFFFFFu;
inline constexpr uint32_t kLinkBadCommandLine = 87;
// Our own codes, above every pppd exit status.
inline constexpr uint32_t kLinkPppdMissing = 1001;         // pppd cannot be run
inline constexpr uint32_t kLinkDialTimeout = 1002;         // pppd did not come up in time
inline constexpr uint32_t kLinkHangUpTimeout = 1003;       // pppd did not end in time
inline constexpr uint32_t kLinkProcessesUnreadable = 1004;  // the process list cannot be read
inline constexpr uint32_t kLinkControllerFailed = 1005;    // the controller ended abnormally

// The environment through which the main program tells the controller where pppd and
// the peers folder are, and where to write its code.
inline constexpr const char* kPppdVariable = "PELORN_PPPD";
inline constexpr const char* kPeersVariable = "PELORN_PEERS";
inline constexpr const char* kResultFdVariable = "PELORN_RESULT_FD";
inline constexpr const char* kDefaultPppd = "/usr/sbin/pppd";
inline constexpr const char* kDefaultPeersFolder = "/etc/ppp/peers";

// The text of a code: pppd's exit statuses and our own codes; "Unknown dial-up error %u."
// for any other.
std::string GetLinkErrorText(uint32_t code);

// Whether name can be an entry: not empty, no '/', not "." or "..", no NUL.
bool IsValidPeerName(const std::string& name);
// Whether a file name of the peers folder is an entry: not hidden ("."), not a backup
// ("~" at the end) and not left by the package manager (".dpkg-" inside).
bool IsPeerFileName(const std::string& name);

// The entries of the folder, sorted by byte value: regular files (also through a
// symbolic link) whose names pass IsPeerFileName. False with errno kept (and the last
// platform error set) when the folder cannot be read.
bool ListPeers(const std::string& folder, std::vector<std::string>& names);

}  // namespace Platform
