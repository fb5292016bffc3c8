// SendMessageNow: one message sent at once, outside the processing pass, through a
// temporary send daemon over a new private folder below the system's temporary folder
// (the test of the SMTP settings runs it on a thread of its own). The account's keys are
// written as the send pass writes them; delivered messages leave no activity entry. The
// message gets a new Message-ID of its own, as every message the engine queues does. The
// process-wide daemon is not touched, and the temporary folder is gone on every way out.
#pragma once

struct CAccountInfo;
class CMimeMessage;

// Nonzero when exactly one message was sent; on 0 the calling thread's last-error text
// says why ("Unknown error" when the server refused it). Waits, without a stop test or a
// time-out of its own, until the sender is done (the SMTP time-out bounds it).
int SendMessageNow(CMimeMessage& message, const CAccountInfo& account);
