// Bounce handling: mail that comes back (a failed or refused delivery, a temporary failure,
// an automatic reply and so on) to an autoresponder whose bounce handling is on is
// classified by the bounce library (libKelvane, RKBOUNCECHECK), logged (a failed delivery
// with the address that failed; an auto-reply, a delay notice or a challenge as what it
// is, with the address the library named), may remove the prospect whose address failed,
// is marked for removal from the server as the server-copy settings say, and never reaches
// the autoresponder's rules. Nothing is ever sent in answer to a returned message.
#pragma once

#include <cstdint>
#include <string>

class CMailingList;
class CMessage;

// The library's category code folded into what the program tells apart.
enum BounceKind : int32_t {
  BOUNCE_KIND_NONE = 0,            // not returned mail: codes 0, 80 (subscribe), 90 (unsubscribe)
  BOUNCE_KIND_CANNOT_DELIVER = 1,  // 10
  BOUNCE_KIND_BLOCKED = 2,         // 50 to 54
  BOUNCE_KIND_TEMPORARY = 3,       // 20 to 23
  BOUNCE_KIND_OTHER = 4,           // every other code
};

BounceKind FoldBounceCode(int32_t code);

// Whether the autoresponder's bounce options (lists column 35: 1 cannot deliver, 2 blocked,
// 4 temporary) ask for the prospect to be removed. Kind 1 needs an address; kinds 2 and 3
// try the removal with whatever address there is (an empty one matches no prospect);
// kind 4 never removes.
bool IsProspectRemovalWanted(BounceKind kind, const std::string& address, int options);

// Classifies the message. The kind is always written; the address (at most 255 bytes, empty
// when the library found none) only for returned mail, and left as it was for kind 0. The
// library's own code goes to libraryCode when one is given.
void ClassifyBounce(const CMessage& message, BounceKind& kind, std::string& address, int32_t* libraryCode = nullptr);

// True when this autoresponder dealt with the message as returned mail, so that neither its
// loop test nor its rules see it. False with bounce handling switched off, for a message
// the library does not take for returned mail, and when the prospects stayed locked past the removal's wait,
// which sets abortFlag to 1 and leaves the message unmarked so that a later pass tries again.
bool HandleBounce(CMessage& message, CMailingList& list, const std::string& trashFolder, int& abortFlag);
