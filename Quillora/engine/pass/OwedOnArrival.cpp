// Who a folder's messages are owed to when autoresponders arrive; see OwedOnArrival.h.
#include "Quillora/engine/pass/OwedOnArrival.h"

#include <algorithm>
#include <set>
#include <utility>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/MailingList.h"

namespace {

bool Names(const std::vector<std::string>& guids, const std::string& guid) {
  return std::find(guids.begin(), guids.end(), guid) != guids.end();
}

// Whether a folder's list still owes the autoresponder that message.
bool OwedByAList(const std::vector<OtherFolder>& others, const std::string& uid, const std::string& guid) {
  for (const OtherFolder& other : others) {
    const auto found = other.owed.find(uid);
    if (found != other.owed.end() && found->second.count(guid) != 0) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> NotNamedIn(const CAccountInfo& account, const std::vector<std::string>& named) {
  std::vector<std::string> arrivals;
  for (const std::string& guid : account.ListGuids) {
    const std::string key = ToLowerAscii(guid);
    if (IsGuidText(key) && !Names(named, key)) arrivals.push_back(key);
  }
  return arrivals;
}

int AddOwed(const Arrival& arrival, const std::vector<OtherFolder>& others, OwedUids& owed) {
  int added = 0;
  std::vector<std::string> newcomers;
  std::vector<std::pair<std::string, UidSet>> returning;  // with what each saw
  for (const std::string& guid : arrival.arrivals) {
    UidSet seen;
    bool readTheMailbox = false;
    if (Names(arrival.readBefore, guid)) {
      readTheMailbox = true;
      seen = arrival.ownBefore;
    }
    for (const OtherFolder& other : others) {
      if (!Names(other.readers, guid)) continue;
      readTheMailbox = true;
      for (const std::string& uid : other.known) {
        // What that folder still owes it, it never took there.
        const auto still = other.owed.find(uid);
        if (still == other.owed.end() || still->second.count(guid) == 0) seen.insert(uid);
      }
    }
    if (!readTheMailbox) {
      // New to the mailbox, or back after reading another one: owed only what a folder of
      // the login still lists for it (what it missed before it left).
      for (const OtherFolder& other : others)
        for (const auto& [uid, owners] : other.owed)
          if (owners.count(guid) != 0 && arrival.here.count(uid) != 0 && owed[uid].insert(guid).second) ++added;
      newcomers.push_back(guid);
      continue;
    }
    for (const std::string& uid : arrival.here)
      if (seen.count(uid) == 0 && owed[uid].insert(guid).second) ++added;
    returning.emplace_back(guid, std::move(seen));
  }
  // What the mailbox's other folders know and this one has not downloaded came before the
  // newcomers: when it is downloaded here, it is owed to the others alone. (A folder that
  // starts is given all of it, and downloads none of it.)
  if (!newcomers.empty() && arrival.hereIsItsOwn) {
    for (const OtherFolder& other : others) {
      for (const std::string& uid : other.known) {
        if (arrival.here.count(uid) != 0 || owed.count(uid) != 0) continue;
        std::set<std::string>& owners = owed[uid];
        ++added;
        for (const std::string& guid : arrival.readBefore) owners.insert(guid);
        for (const auto& [guid, seen] : returning)
          if (seen.count(uid) == 0) owners.insert(guid);
        for (const std::string& guid : newcomers)
          if (OwedByAList(others, uid, guid)) owners.insert(guid);
      }
    }
  }
  return added;
}

void LogNoted(const CAccountInfo& account, int added) {
  if (added == 0) return;
  WriteEventLog(LOG_INFO,
                "Autoresponder(s) %s came to the inbox folder \"%s\": %i message(s) of the mailbox are noted with "
                "those who owe them an answer there, so that a newcomer answers only what comes after it and one "
                "that missed mail elsewhere answers it here.\n",
                account.ListNames.c_str(), account.AccountFolder.c_str(), added);
}
