// The send step of a processing pass: every active outgoing account is registered in the
// send daemon and its keys written anew (edited mail-server settings of an autoresponder
// are therefore picked up by the following pass), its failed messages that are too old
// move to ".Expired" and the others go back to be sent again, and the daemon is driven
// until no sender is at work or a stop is requested. "Sent %i message(s)." and status 12
// report the growth of the daemon's sent counter while each account with waiting messages
// was driven.
//
// The events handler that records delivered messages lives for the call; SendAll returns
// only when no sender is at work and takes the handler back out of the daemon on every
// way out, also when an exception leaves it, so no event reaches a handler that is gone.
// SendAll holds no table mutex while it calls into the daemon (see SendEvents.h).
//
// A message that did not go (the server could not be reached, refused it or its account)
// and an account that could not be prepared leave their error lines in the log and make
// the pass end with errors (NotePassStepFailed): the status bar says so, and the worker
// tries again after its pause for failed passes. The messages stay queued for that pass.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

struct CAccountInfo;

namespace SendDaemon {
class CSendDaemon;
}

// Returns 1 to let the pass continue and 0 if a stop request arrived. Exceptions (dial-up,
// daemon, event log) leave it for the send step to log.
int SendAll(const std::vector<CAccountInfo>& accounts);
// The same over a daemon of one's own (the process-wide one above).
int SendAll(const std::vector<CAccountInfo>& accounts, SendDaemon::CSendDaemon& daemon);

// span := minutes × 60 seconds for minutes ≥ 0 (true); false, span unchanged, for
// negative minutes.
bool MinutesToTimeSpan(int64_t& span, int64_t minutes);
// The time before which a failed message has expired, from [Service]
// ExpireOutgoingMessages, ExpireOutgoingAfter and ExpireOutgoingUnit (0 minutes, 1 hours,
// 2 days, else minutes). With expiry off, 1 January 1971 local time: nothing expires.
// The minutes are counted in 64 bits, so a long span never wraps into "expire all now".
int64_t GetExpiryCutOff(std::time_t now);
