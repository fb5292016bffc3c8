// Autoresponders away from a mailbox: those that an inbox folder no account reads still
// stands for.
//
// When an autoresponder stops reading a login's mailbox (moved to another login, or a
// login mistyped), the folder it read stays behind, no account's now. The folder's record
// still names it: until it reads another mailbox, what comes to its former one is still
// its to answer, and that folder keeps its share of the server's messages (the clean-up
// waits for it, SharedMailboxReaders.h) and its place for its return (OwedOnArrival.h).
// Once it reads another mailbox, its former folders name it no more, and keep only what
// it is owed from before it left, listed in a list of owed messages (AwayDesks.h).
// So a folder no account reads stays, kept aside, while its record names, or its list
// owes something to, an autoresponder that exists and reads no mailbox of its login.
//
// The moment the look first found such an autoresponder away from a folder is noted in the
// folder's ".Left": its reading of another mailbox counts from there, however late the
// folder itself could be marked kept aside; and so is the reach by which it was first
// found reading another mailbox, from which the takes of this one are counted.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Quillora/engine/receive/OwedUids.h"

struct CAccountInfo;

// The autoresponders that exist now, and the logins each reads (every live autoresponder
// has an incoming account, with or without a folder).
class CReadersNow {
 public:
  explicit CReadersNow(const std::vector<CAccountInfo>& accounts);

  // Whether the autoresponder (GUID in any case) exists and reads no mailbox of the login.
  bool IsAwayFrom(const std::string& guid, const std::string& login) const;

 private:
  std::unordered_map<std::string, std::set<std::string>> m_loginsOf;  // by folded GUID: folded logins
};

// Those of the GUIDs that are away from the login, as given.
std::vector<std::string> AwayFrom(const std::vector<std::string>& guids, const std::string& login,
                                  const CReadersNow& readers);
// Those that the list owes something and that are away from the login, folded.
std::set<std::string> OwedAwayFrom(const OwedUids& owed, const std::string& login, const CReadersNow& readers);

inline constexpr const char* kLeftTimesName = ".Left";
// The mark of a folder made to keep the share of one who left a folder that others read
// (AwayDesks.h).
inline constexpr const char* kAwayShareName = ".AwayShare";

// By GUID (lower case), in nanoseconds since 1970: when the look found that autoresponder
// away from the folder, and the reach of its new folder by which a later look first found
// it reading another mailbox since (0: none found yet). A line "<GUID> <left> [<reading>]".
struct LeftNote {
  std::int64_t left = 0;
  std::int64_t reading = 0;
  bool operator==(const LeftNote&) const = default;
};
using LeftTimes = std::map<std::string, LeftNote>;

// The folder's ".Left"; empty when there is none. One that cannot be read raises CException.
LeftTimes ReadLeftTimes(const std::string& folder);
// Replaces the folder's ".Left" (removes it when empty). Failures raise CException.
void WriteLeftTimes(const std::string& folder, const LeftTimes& left);
