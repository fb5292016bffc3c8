// How the send daemon reads an SMTP server's refusal: whether it is the server's last word
// (a 5yz reply, RFC 5321 4.2.1) and whether it speaks of the client rather than of one
// message. A relay that wants a log-in first, refuses to relay for this client, finds the
// credentials wrong or turns down the sender address answers every message alike, so
// such a refusal never ends a message's tries: once the account is put right, the
// messages pass. Pure functions over the reply text ("550 5.1.1 <a@b>: No such user").
#pragma once

#include <string_view>

namespace SendDaemon {

// The reply's code begins with 5.
bool IsPermanentReply(std::string_view reply);

// A permanent reply that concerns the account, its sender address or the connection:
// codes 530, 534, 535 and 538 (RFC 4954: log-in wanted, mechanism, credentials,
// encryption), the enhanced codes 5.7.0, 5.7.8, 5.7.9 and 5.7.11 (RFC 3463 and 4954), and
// any 5yz whose text speaks of relaying, authentication, the sender address, the client
// host or its HELO (postfix's "Relay access denied", "Sender address rejected", "Client
// host rejected", Exchange's "Unable to relay", "Client was not authenticated"), but not
// postfix's "User unknown in relay recipient table", which refuses the recipient.
bool IsAccountRefusal(std::string_view reply);

}  // namespace SendDaemon
