// The download of a processing pass: every new message of every enabled incoming account
// into the account's inbox folder, once.
//
// One connection per account walks the messages of the server's UIDL listing by number
// (what the server lists, not the count it claims, sets the work and the memory); UIDs
// given to more than one message are named in a warning, and only the first message of
// each is downloaded. A message whose UID the account's store ("UIDL.DAT" in the inbox
// folder) already holds is never retrieved; a new one is held behind the download prefix
// (DownloadPrefix.h), recorded as known, then stored as an ".eml" file of the inbox batch
// folder and posted as MessageReceived (11); what a killed pass held is finished before
// the next listing (HeldDownload.h). Nothing is deleted on the server here: the clean-up
// does that. A message whose listed size is at or over the size limit, or over the
// largest message the client takes, is not downloaded: its header block is answered with
// the too-large reply (TooLargeReply.h), and with [Service] RemoveTooLargePop3Message it
// is also put into the inbox's ".Trash" for the clean-up. The settings are read once per
// account and download, the log settings once per step.
//
// A message that fails never holds up the others: it is logged with its number and UID,
// the others go on (on a new connection when its failure broke the one in use), the pass
// ends with errors, and it is tried again in the next pass. A failure of the program's
// own files (a full disk, say: IsLastErrorStorageFailure), the system's temporary folder
// where each message is assembled as much as the inbox folder, is no message's: the
// account's download ends there (or does not begin) with one error line that names the
// mailbox, the file and the reason, and its messages wait on the server for the next
// pass. A message whose own file the file system refuses for its size alone (EFBIG, or
// past the file size limit), in the temporary folder or in the inbox folder's hold, would
// fail at every pass for good: it is handled once as too large instead, with a warning
// that names it, the file and the reason (its header block is held in its place, or its
// prefix alone when that is refused too, and its sender gets the too-large reply). A
// maildrop of more messages than one listing keeps (CPopClient::ListingBound, 100,000) is
// downloaded a part at a time: each pass lists only the messages not yet downloaded, up to
// the bound, with a warning. An account that fails as a whole (its server unreachable,
// its log-in refused, no memory left) is logged, the others go on, and the pass ends with
// errors. A stop request (IsStopRequested) ends the download at the next message, or at
// once when a server operation was waiting: the message in hand is neither stored nor
// recorded, and the store is not pruned.
#pragma once

#include <string>
#include <chrono>
#include <vector>

struct CAccountInfo;
class CReadersNow;

// Dials up when the settings ask for it (a failure throws), then downloads every account
// in order. Nonzero to let the pass go on; 0 when a stop was requested.
int ReceiveAll(const std::vector<CAccountInfo>& accounts);
// One account. False with the reason as the last-error text, which a stop request may
// leave empty; nothing is thrown. readers: who reads which login now (AbsentReaders.h);
// without it, the account alone.
bool ReceiveFromServer(const CAccountInfo& account);
// stepStart: when the download step of the pass began, the time its listings are noted at.
bool ReceiveFromServer(const CAccountInfo& account, const CReadersNow& readers,
                       std::chrono::system_clock::time_point stepStart);
