// Texts of the link codes and the peers folder listing.
#include "Platform/PppLink.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "Platform/PlatformError.h"

namespace Platform {

// Puts link codes into words and lists the dial-up entries of a peers folder. The two halves share
// no state. The texts come from one switch over pppd's exit statuses and the program's own codes,
// which works because their values do not overlap; an unlisted code is printed in unsigned
// decimal, so 20 gives "Unknown dial-up error 20." For the listing, ListPeers passes each
// directory entry through IsPeerFileName, which builds on IsValidPeerName, and then checks the
// file type.
std::string GetLinkErrorText(uint32_t code) {
  switch (code) {
    case kLinkSuccess: return "The dial-up connection is up.";
    case kLinkNoConnection: return "No dial-up connection is active.";
    case kLinkBadCommandLine: return "The dial-up controller was given an invalid command line.";
    case 1: return "pppd failed with a fatal error.";
    case 2: return "pppd found an error in its options (is the connection name right?).";
    case 3: return "pppd is not setuid-root and the user is not root.";
    case 4: return "The kernel does not support PPP.";
    case 5: return "pppd was ended by a signal.";
    case 6: return "The serial port could not be locked.";
    case 7: return "The serial port could not be opened.";
    case 8: return "The connect script failed.";
    case 9: return "The pty command could not be run.";
    case 10: return "The PPP negotiation failed.";
    case 11: return "The peer failed to authenticate itself.";
    case 12: return "The link was terminated because it was idle.";
    case 13: return "The link was terminated because the connect time limit was reached.";
    case 14: return "Callback was negotiated; an incoming call should arrive shortly.";
    case 15: return "The link was terminated because the peer does not answer echo requests.";
    case 16: return "The link was terminated by the modem hanging up.";
    case 17: return "The PPP negotiation failed because serial loopback was detected.";
    case 18: return "The init script failed.";
    case 19: return "We failed to authenticate ourselves to the peer.";
    case kLinkPppdMissing: return "pppd is not installed or cannot be run.";
    case kLinkDialTimeout: return "The dial-up connection did not come up in time.";
    case kLinkHangUpTimeout: return "The dial-up connection did not end in time.";
    case kLinkProcessesUnreadable: return "The list of running processes cannot be read.";
    case kLinkControllerFailed: return "The dial-up controller ended abnormally.";
    default: return "Unknown dial-up error " + std::to_string(code) + ".";
  }
}

// A slash would let the name point outside the peers folder, and a NUL would cut it short once
// passed on as a C string.
bool IsValidPeerName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The validity check must come first: it rejects the empty string, on which front() and back() are
// undefined. "isp" passes, while "isp~" and "isp.dpkg-old" do not.
bool IsPeerFileName(const std::string& name) {
  return IsValidPeerName(name) && name.front() != '.' && name.back() != '~' &&
         name.find(".dpkg-") == std::string::npos;
}

// Appends to names without clearing it, and leaves it untouched when the folder cannot be opened.
bool ListPeers(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // Saved first and put back afterwards, so the caller finds opendir's errno whatever the calls
    // in between do to it.
    const int err = errno;
    PlatformErrorFromErrno(err, true);
    errno = err;
    return false;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsPeerFileName(name)) continue;
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts; a dangling link makes it
    // fail and is skipped.
    if (::stat((folder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) found.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no particular order. Only the new entries are sorted; those already in names
  // keep their places before them.
  std::sort(found.begin(), found.end());
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

}  // namespace Platform
