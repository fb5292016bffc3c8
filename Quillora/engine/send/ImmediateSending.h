// SendMessageNow: sends a single message right away without waiting for a processing pass.
// It sets up a throw-away send daemon working in a fresh private folder under the system's
// temporary folder (the test of the SMTP settings runs it on a thread of its own). The
// account's keys are written as the send pass writes them; delivered messages leave no
// activity entry. The message gets the Date, X-Mailer and Mime-Version headers and a new
// Message-ID of its own, as every message the engine queues does. The process-wide daemon
// is not touched, and the temporary folder is gone on every way out.
#pragma once

struct CAccountInfo;
class CMimeMessage;

// Returns nonzero if exactly one message went out; when it returns 0, this thread's
// last-error text holds the reason ("Unknown error" when the server refused it), marked
// as a storage failure (IsLastErrorStorageFailure) when the program's own files failed:
// a message that could not be written whole into its file is not sent. Waits,
// without a stop test or a time-out of its own, until the sender is done (the SMTP
// time-out bounds it).
int SendMessageNow(CMimeMessage& message, const CAccountInfo& account);
