// The debug lines of the mail-server clients in the event log, each naming the calling
// thread by its system thread id (gettid), so that lines match the threads a debugger or
// `top -H` shows. Callers never pass a password, an APOP digest or AUTH data.
#pragma once

#include <string>

namespace SendDaemon {

unsigned CurrentSystemThreadId();
// "<client> {tid} - <text>" at debug level.
void WriteClientTraceLine(const char* client, const std::string& text);
// "[tid] <text>\n" at debug level, the form of the receivers' and senders' own steps.
void WriteThreadTraceLine(const std::string& text);

}  // namespace SendDaemon
