// Error texts of the mail-server clients.
#include "Quillora/Shared/SendDaemon/MailClientError.h"

#include <iterator>

namespace SendDaemon {

// Translates failures between three forms: a connection error becomes a client error code, a code
// becomes a fixed sentence, and a failed connection becomes a sentence naming host and port. The
// functions share no state and only the enum's numeric values tie them together. Callers holding a
// Platform::ConnectionError convert it first, since both text functions take the client code.
MailClientError MailClientErrorFromConnection(Platform::ConnectionError error) {
  switch (error) {
    case Platform::ConnectionError::None: return kErrorNone;
    case Platform::ConnectionError::Resolve: return kErrorResolve;
    case Platform::ConnectionError::Connect: return kErrorConnect;
    case Platform::ConnectionError::TimedOut: return kErrorTimedOut;
    case Platform::ConnectionError::Closed: return kErrorClosed;
    case Platform::ConnectionError::LineTooLong: return kErrorLineTooLong;
    case Platform::ConnectionError::Cancelled: return kErrorCancelled;
    case Platform::ConnectionError::Io: return kErrorNetwork;
  }
  // Reached only by a value outside the listed enumerators; it counts as a general network error.
  return kErrorNetwork;
}

std::string DescribeMailClientError(unsigned code) {
  // Indexed by the code's numeric value, so the order must match MailClientError: kErrorNoUidl is
  // 16 and picks the seventeenth text. A new code needs its text at the same position.
  static const char* const kTexts[] = {
      "",
      "Unable to resolve the host name",
      "Unable to connect to the server",
      "Timed out",
      "The server closed the connection",
      "The server sent a line that is too long",
      "Operation cancelled",
      "Network error",
      "Not connected to a server",
      "The server sent a malformed reply",
      "The server refused the command",
      "Authentication failed",
      "The server refused every recipient",
      "Unable to read or write the message file",
      "The server does not offer APOP",
      "The server's answer is too large",
      "The server does not support UIDL",
  };
  return code < std::size(kTexts) ? kTexts[code] : "";
}

std::string DescribeConnectFailure(unsigned code, const std::string& host, unsigned port, const std::string& reason) {
  std::string text;
  if (code == kErrorResolve)
    text = "Unable to resolve the host name \"" + host + "\"";
  else if (code == kErrorConnect || code == kErrorTimedOut)
    text = "Unable to connect to the server \"" + host + "\"";
  else
    return text;
  text += " at port " + std::to_string(port);
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace SendDaemon
