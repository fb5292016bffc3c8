// The keys the engine writes into a sending account's "account.cfg" before each send: how
// many connections and messages per connection, the time-out and port, the names of the
// autoresponders it sends for (which the daemon's lines about the account give), the
// sender kind (relay or direct delivery) with its host, login and POP3-before-SMTP
// settings, and the DNS settings of direct delivery. Keys this side does not write keep
// their values, so "EnableTrace" written while [Execution] DebugMode was on stays until
// changed by hand.
//
// Passwords go into the configuration (which keeps them protected) and nowhere else: no
// log line carries a value.
#pragma once

#include <string>

#include "Quillora/Shared/SendDaemon/SendDaemon.h"

struct CAccountInfo;

// True when every key was written; a failed write ends it (the daemon's last-error text
// says why), except EnableTrace, whose result is not looked at.
bool ConfigureSendDaemonAccount(const std::string& root, const CAccountInfo& account, SendDaemon::CSendDaemon& daemon,
                                SendDaemon::ISendDaemon_SendMessageEvents* handler);
