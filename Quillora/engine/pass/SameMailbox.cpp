// Whether two mailboxes are one; see SameMailbox.h.
#include "Quillora/engine/pass/SameMailbox.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/DialUp.h"

// Each name is looked up once per object: the answer is kept under the lower-case name, a failure
// as well, so a name that did not resolve stays unresolved here.
const CServerNames::Lookup& CServerNames::Find(const std::string& host) {
  const std::string key = ToLowerAscii(host);
  const auto known = m_lookups.find(key);
  if (known != m_lookups.end()) return known->second;
  if (!m_dialTried) {
    // Set before the attempt, so that a dial-up that fails is not tried again for the next name.
    m_dialTried = true;
    try {
      DialUpIfNeeded();
    } catch (const CException& error) {
      // The name may resolve all the same (another connection); when it does not, this is
      // why.
      m_dialFailure = error.GetErrorMessage();
    }
  }
  Lookup& lookup = m_lookups[key];
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // With one socket type asked for, getaddrinfo does not repeat each address for every type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int failed = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (failed != 0) {
    lookup.failure = ::gai_strerror(failed);
    if (!m_dialFailure.empty()) lookup.failure += "; the dial-up connection could not be made: " + m_dialFailure;
    return lookup;
  }
  for (const addrinfo* at = list; at != nullptr; at = at->ai_next) {
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
      lookup.addresses.emplace_back(text);
  }
  ::freeaddrinfo(list);
  // Keeps the rule Compare relies on: a lookup without a failure has at least one address.
  if (lookup.addresses.empty()) lookup.failure = "it has no address";
  return lookup;
}

// Goes from cheap to costly: differing logins, or equal server names, settle it without any
// lookup. Sets why only when the answer is Unknown.
MailboxMatch CServerNames::Compare(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                                   const std::string& loginB, std::string& why) {
  if (ToLowerAscii(loginA) != ToLowerAscii(loginB)) return MailboxMatch::Other;
  if (ToLowerAscii(serverA) == ToLowerAscii(serverB)) return MailboxMatch::Same;
  for (const std::string* host : {&serverA, &serverB}) {
    const Lookup& lookup = Find(*host);
    if (!lookup.failure.empty()) {
      why = "whether the servers \"" + serverA + "\" and \"" + serverB +
            "\" are one cannot be told, for the name \"" + *host + "\" does not resolve now (" + lookup.failure + ")";
      return MailboxMatch::Unknown;
    }
  }
  // Both names were looked up in the loop above, so these calls only read kept entries.
  const std::vector<std::string>& a = Find(serverA).addresses;
  const std::vector<std::string>& b = Find(serverB).addresses;
  // One common address is enough: servers at {x, y} and {y, z} give Same, {x} and {z} Other.
  const bool shared = std::any_of(a.begin(), a.end(), [&](const std::string& address) {
    return std::find(b.begin(), b.end(), address) != b.end();
  });
  return shared ? MailboxMatch::Same : MailboxMatch::Other;
}

// Unknown gives false too, and the reason is dropped. Nothing is kept between calls, so each may
// dial and resolve anew.
bool IsSameMailbox(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                   const std::string& loginB) {
  CServerNames names;
  std::string why;
  return names.Compare(serverA, loginA, serverB, loginB, why) == MailboxMatch::Same;
}
