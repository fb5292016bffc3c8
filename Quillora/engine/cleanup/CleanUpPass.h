// The clean-up of a processing pass: each enabled incoming account whose ".Trash" folder
// holds messages gets one connection, in which each trashed message is found on the
// server by the UID and number of its download prefix (DownloadPrefix.h) and deleted.
// An account with an empty ".Trash" costs no connection.
//
// A copy marked as from another mailbox (it came from a folder of another server name)
// is deleted only where it is proven to be the message it names (MarkedCopy.h): by the
// UID without the mark, when the mark names the account's login and the message listed
// under that UID has the copy's header block. A mark of another login, or another
// message under the UID, deletes nothing and lets the copy go; a header block that cannot
// be had on either side keeps the copy for the next clean-up. An unmarked copy names a
// UID this server gave, and is deleted by it alone.
//
// Before any deletion, the other accounts that read the same mailbox and have not
// downloaded the message yet are waited for, up to a bound of time since each last reached
// its server (SharedMailboxReaders.h, ServerReach.h).
//
// The deletions take effect only when the session ends with QUIT, so a trashed file is
// deleted only after the server accepted its DELE and then the QUIT; each such file
// posts MessageRemoved (13), and a session that ends without its QUIT accepted fails the
// account. Every other file stays for the next pass: a refused DELE, a session broken
// before QUIT, a cancel by a stop request, an unreadable file (with a WARNING each pass),
// a UID that the server's listing could not settle, a message that waits for another
// account, and a second file of a message already deleted in this session. A file whose
// message is plainly not on the server (a complete UID listing without it) is deleted
// locally without a server deletion, and so is a file that names no message at all (no
// UID in its header block), after a WARNING: its message, if it came from the server,
// stays there. Of a maildrop over the bound of one listing (CPopClient::ListingBound),
// the listing keeps the trashed messages only. The log settings are read once per step.
#pragma once

#include <string>
#include <vector>

struct CAccountInfo;
class CSharedMailboxReaders;

namespace Engine {
class CPopMessageReceiver;
}

// Dials up when needed, then cleans every enabled account, each with the others as the
// possible readers of its mailbox. Nonzero to let the pass go on; 0 when a stop was
// requested or something threw (its text is then the last-error text, and nothing is
// logged for it).
int CleanUpAll(const std::vector<CAccountInfo>& accounts);
// Cleans a single account; readers: the accounts of the step (CleanUpAll's), of which the
// others may hold its deletions. On failure returns false and leaves the reason as the
// last-error text; exceptions never escape.
bool CleanUpServer(const CAccountInfo& account, CSharedMailboxReaders& readers);
// The same with no other account known: nothing waits for another reader.
bool CleanUpServer(const CAccountInfo& account);
// Whether the server message of that number has exactly that UID (byte-wise). An empty
// UID is refused with the invalid-arguments text.
bool UidAtNumberEquals(const std::string& uid, Engine::CPopMessageReceiver& connection, int number);
