// Who sent the message being handled, read from the current data fields (the rule loop
// fills them from the message, and its parse fields may overwrite them); when they name
// nobody, the message's From is used. A missing From reads as "(none)", which counts as no
// address; so does anything else that mail cannot be sent to (IsMailboxAddress): group
// syntax, a route, or what is left of a quoted local part after the address reader.
#pragma once

#include <string>
#include <string_view>

class CMimeMessage;

// The field Email trimmed; when empty, the first From address ("(none)" when none).
std::string GetSenderEmail(const CMimeMessage& message);
// The field Name trimmed; when empty, First-Name and Last-Name joined by a blank.
std::string GetSenderName(const CMimeMessage& message);
// The sender as one mailbox: quoted name and address, or the address alone in brackets.
std::string FormatSenderAddress(const CMimeMessage& message);
// An address that can be written to: a mailbox (see MailboxSyntax.h).
bool IsSenderAddress(std::string_view address);
// Why the sender gets no mail, for a log line after "because ": no address at all, or
// the address that is no mailbox, cut to a bounded length (it is received text).
std::string DescribeUnmailableSender(std::string_view address);
