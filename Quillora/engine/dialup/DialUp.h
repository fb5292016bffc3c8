// Dialling, hanging up and testing the dial-up link through the dial-up controller.
//
// The main program never dials itself: it starts the controller "Pelorn.vek" (found in
// the program's own folder first, then on PATH) with one command line and waits for its
// answer, a 32-bit code read from a pipe (the 8-bit exit status only when the pipe stays
// empty). The controller runs pppd; where pppd and its peers folder are comes from the
// settings [Connection] PppdPath and PeersFolder, passed to it in its environment.
//
// Settings [Connection]: Dial (0 never, 1 when no link is up, other: every time),
// Default (the entry to dial), HangUp (hang up after every pass; read by the pass).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Runs the controller and answers its code. Raises CVekException "Failed to start the
// RAS module. " with the platform error code when it cannot be started, and raises after
// terminating it when it runs longer than the limit (10 minutes) or, on the worker thread,
// when the program is exiting.
uint32_t RunDialer(const std::string& commandLine);
// The same with a limit of one's own (tests).
uint32_t RunDialer(const std::string& commandLine, std::chrono::milliseconds limit);

// Dials [Connection] Default when the settings ask for it; a failure raises CVekException
// with the text of the controller's code. A successful dial remembers the entry.
void DialUpIfNeeded();
// Hangs up the entry dialled last, if any; the controller's answer is not looked at.
void HangUpDialUp();
// Whether any dial-up link is up.
bool IsDialUpConnected();
// The entry that the last successful dial opened; "" before any.
std::string GetDialedConnectionName();

// The text of a controller code.
std::string GetRasErrorText(uint32_t code);
std::string GetRasErrorMessage(uint32_t code);

// pppd is executable and the peers folder can be read.
bool IsDialUpInstalled();

// [Connection] PppdPath (default "/usr/sbin/pppd") and PeersFolder ("/etc/ppp/peers").
std::string GetPppdPath();
std::string GetPeersFolder();
