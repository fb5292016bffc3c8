// The part of a login's decision (LoginDecision.h) that keeps the share of autoresponders
// away from the login (AbsentReaders.h): moved to another login, or given a mistyped one.
//
//   - The first look that finds one away from a folder that no account reads lists in that
//     folder's ".Owed" what it had missed in the mailbox before it left (what the login's
//     folders know and it never took), and notes the moment (".Left"). It still counts as
//     reading the mailbox: what comes after waits for it too, and is its to answer if it
//     comes back without having read another mailbox (a login the server refused).
//   - Once its folder on the other login has reached its server after that moment, and
//     every folder that takes this login's mail for others, or will, has taken everything
//     its server listed from the pass of that first reach on (noted in ".Left" too: what
//     came before the move, and while its new login did not work yet, is known here then,
//     whatever the passes between could take), it reads another mailbox: what it missed
//     is listed again, with what came while it was not reading the other one yet, the
//     folder names it no more, and keeps for it only what it listed. Mail that comes to the
//     former mailbox from then on is not its own. (Mail that came in the pass in which it
//     first read the other mailbox, and that a folder of this login downloaded then, counts
//     as before: a pass is the finest the look can tell.) The folders waited for are those
//     in use, on or off, and those that stand for another away that has not reached
//     another mailbox yet (it takes its former mail when it comes back); one whose
//     autoresponders take nothing now is not waited for when a folder in use and on under
//     the same server name reads that very mailbox. When no folder is left to wait for,
//     nothing more will be taken here: a reach of the other folder is enough, even one
//     before the first look. The note of departure stays until the record has stopped
//     naming the one that left.
//   - A folder that an account reads (a shared inbox it left while others stay, or one
//     that a new autoresponder takes) keeps nothing for one away. What it saw there and is
//     owed there goes, before that folder's record drops it, to a folder of its own made
//     for the purpose and kept aside ("<login>@{GUID} away <digest of the folder's name>",
//     marked ".AwayShare"): its known UIDs, its owed messages and what it missed, its
//     record, its notes of departure and of the reach of the server. The folder is put
//     together beside the others and moved in whole; one left from an earlier absence
//     gives way to it. Once it stands for nobody away, the look removes it.
//
// What the login's folders know is read by the decision (LoginKnowledge); failures of
// reads and writes raise CException, and the decision waits whole.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Quillora/engine/pass/LoginFolders.h"
#include "Quillora/engine/receive/AbsentReaders.h"

class CAwayDesks {
 public:
  // readingSince: ReadingSince of the folders before any decision (LoginFolders.h).
  CAwayDesks(std::string root, std::string login, const CReadersNow& readers,
             const std::map<std::string, std::int64_t>& readingSince, std::vector<LoginFolder*> folders);

  // Reads the notes of departure and the owed lists of the folders in use; true when its
  // work needs what the login's folders know.
  bool Find();
  // What those who left missed, reckoned before anything is written.
  void Reckon(const LoginKnowledge& knowledge);
  // The lists, the notes of departure and the folders made for those who left a folder in
  // use: before any record of the login is written.
  void WriteLists();
  // The records that stop naming those who read another mailbox now.
  void WriteRecords();

 private:
  // A folder no account reads, and what changes in it.
  struct Unused {
    LoginFolder* folder = nullptr;
    LeftTimes left;                   // as read
    LeftTimes notes;                  // as they are to stand: those away, each its reading
    std::vector<std::string> away;    // those its record names that are away
    std::vector<std::string> seen;    // of those, found away now for the first time
    std::vector<std::string> gone;    // away, reading another mailbox now
    OwedUids owed;
    int added = 0;
  };
  // One who left a folder in use, and the folder made to keep its share.
  struct Share {
    LoginFolder* folder = nullptr;
    std::string guid;
    bool named = false;  // the folder's record names it: it read there until now
    std::string keeper;  // the path of the folder made for it
    OwedUids owed;
  };

  // Whether it reads another mailbox: its folder there has reached its server while naming
  // it since the moment it left (note: none at the first look), and this login's mail up to
  // its first such reach is known here (see above). readingFrom: that reach, to be noted;
  // 0 when it is not reaching another server.
  bool ReadsElsewhere(const std::string& guid, const LeftNote* note, std::int64_t& readingFrom) const;
  // Whether its folder on another login has reached its server while naming it since then.
  bool ReachedElsewhere(const std::string& guid, const std::int64_t* since) const;
  // Whether the folder takes this login's mail for others than guid, or will: it is in
  // use, or it stands for another away that has not reached another mailbox yet.
  bool StillCountsForOthers(const LoginFolder& folder, const std::string& guid) const;
  std::string KeeperPath(const LoginFolder& folder, const std::string& guid) const;
  void MakeKeeper(const Share& share) const;

  std::string m_root, m_login;
  const CReadersNow& m_readers;
  const std::map<std::string, std::int64_t>& m_readingSince;
  std::vector<LoginFolder*> m_folders;
  std::map<std::string, LeftTimes> m_leftTimes;  // by path: the notes of every folder no account reads
  std::vector<Unused> m_unused;
  std::vector<Share> m_shares;
  std::vector<std::string> m_clearLeft;  // folders in use with notes of departure
  const std::int64_t m_now;
};
