// Whether two logins on two servers are one mailbox, as the hand-on of inbox folders asks
// it (InboxFolderFollow.h).
//
// The same login (in any letter case) on a server of the same name is one mailbox; a
// different login is another. Between two server names the answer is in their addresses:
// one in common ("localhost" and "127.0.0.1") makes one server, none makes two. A name
// that does not resolve now proves neither: taken for the same server, the folder's known
// UIDs would hide the other mailbox's own messages of those UIDs; taken for another, every
// copy kept on the server would be downloaded and answered again. So the answer is then
// Unknown, with the name and the reason, and a folder that holds what its server gave it
// must wait (InboxFolderFollow.h).
//
// A dial-up user's names resolve only once the line is up, and the hand-on runs before the
// download dials. The first look-up of a CServerNames therefore dials first when the
// settings ask for it (DialUpIfNeeded), as the download would; each name is looked up
// once for all the folders of one look.
#pragma once

#include <map>
#include <string>
#include <vector>

enum class MailboxMatch { Same, Other, Unknown };

class CServerNames {
 public:
  // The login on the server and the login on the other server. Unknown sets why: which
  // name did not resolve, and the reason.
  MailboxMatch Compare(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                       const std::string& loginB, std::string& why);
  // Why the name does not resolve now; "" when it does.
  std::string LookupFailure(const std::string& host) { return Find(host).failure; }

 private:
  struct Lookup {
    std::vector<std::string> addresses;
    std::string failure;  // "" when the name resolved
  };
  const Lookup& Find(const std::string& host);

  std::map<std::string, Lookup> m_lookups;
  bool m_dialTried = false;
  std::string m_dialFailure;
};

// Same only (a look-up of its own).
bool IsSameMailbox(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                   const std::string& loginB);
