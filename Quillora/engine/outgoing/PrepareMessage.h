// PrepareAndQueueMessage: the one way out of the engine for every message it sends. It
// turns the message into its final form (data fields of its recipient and time, override
// headers resolved, Date, X-Mailer, Mime-Version and the two loop headers, personalised
// through the data-field engine, signed when it asks to be, and a new Message-ID in the
// domain of its From address) and writes it into a queue folder for the send daemon.
//
// What the preparation promises beyond the plain steps:
// - Signing comes after the overrides and the expansion, so the sent-message store records
//   the recipient the message really goes to and the subject it really has.
// - Expansion may not add an address: when the address headers (To, CC, BCC, From,
//   Reply-To) hold more items after it than before, or an address holds CR, LF, NUL, ",",
//   ";", "<" or ">", or there is no recipient, the message is refused with an ERROR line.
// - A message that holds received text (a forward or a redirect, KeepReceivedTextLiteral)
//   keeps every "$(...)" of the outside sender as it stands: its root fields are not
//   expanded (the overrides set there were expanded when they were set), and in its two
//   texts only what was added after KeepReceivedTextLiteral (a rule's header and footer)
//   is personalised.
// - A recipient on the blocked list (letter case aside) is refused with a WARNING line.
// - No line of the queued message is longer than mail allows (998 octets): a part with
//   such a line (received text, mostly) is re-encoded, quoted-printable for text and
//   base64 otherwise; the other parts and the header lines, folded where too long, are
//   written as they stand. A text field too long to fold (a one-word subject) goes out
//   as encoded words, an address field's long name too; a root field of structure that
//   still cannot be written in short lines (a kept References with one identifier longer
//   than a line) is left out, with a WARNING that names it.
// A refusal writes nothing, raises nothing and leaves the data-field table as it was.
#pragma once

#include <ctime>
#include <functional>
#include <string>

class CMessage;
class CMimeMessage;

// The signing of a message: by default the sent-message store's (SignSentMessage, which
// records the message and appends its identifier to the subject); tests may put another in
// its place, and an empty one brings the store's back.
using SentMessageSigner = std::function<void(CMessage&)>;
void SetSentMessageSigner(SentMessageSigner signer);

// Marks the message as holding received text and escapes each "$(" of its first plain and
// HTML texts, which the preparation gives back as they were. Text added to them afterwards
// is personalised when the message is prepared.
void KeepReceivedTextLiteral(CMessage& message);

// The message is changed in place. Failures other than the refusals raise CVekException;
// the data-field scope opened here is closed on every way out.
void PrepareAndQueueMessage(CMessage& message, const std::string& queueFolder);

// The X-Mailer text: the setting [Service] Mailer, else the product name and version.
std::string GetMailerText();

// The headers every message the program sends carries: Date (of the moment given),
// X-Mailer (GetMailerText) and Mime-Version, each replacing what the message had.
void SetStandardHeaders(CMimeMessage& message, std::time_t now);
