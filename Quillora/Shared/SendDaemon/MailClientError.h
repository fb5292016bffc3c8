// The error codes of the POP3 and SMTP clients (their GetLastError) and their texts.
#pragma once

#include <string>

#include "Platform/TcpConnection.h"

namespace SendDaemon {

enum MailClientError : unsigned {
  kErrorNone = 0,
  kErrorResolve,
  kErrorConnect,
  kErrorTimedOut,
  kErrorClosed,
  kErrorLineTooLong,
  kErrorCancelled,
  kErrorNetwork,
  kErrorNotConnected,
  kErrorBadReply,
  kErrorRefused,
  kErrorAuthentication,
  kErrorRecipientsRefused,
  kErrorFile,
  kErrorNoApop,
  kErrorTooLarge,
  kErrorNoUidl,
};

MailClientError MailClientErrorFromConnection(Platform::ConnectionError error);
// The description of a code; "" for kErrorNone and unknown codes.
std::string DescribeMailClientError(unsigned code);
// The text for a connection that could not be made (resolve, connect or its time-out):
// the server, the port and the system's reason, as in "Unable to connect to the server
// \"mail.example.com\" at port 110: Connection refused"; "" for any other error.
std::string DescribeConnectFailure(unsigned code, const std::string& host, unsigned port, const std::string& reason);

}  // namespace SendDaemon
