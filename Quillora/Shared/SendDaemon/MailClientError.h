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

}  // namespace SendDaemon
