// The debug lines of the mail-server clients in the event log, each naming the calling
// thread by its system thread id (gettid), so that lines match the threads a debugger or
// `top -H` shows. Callers never pass a password, an APOP digest or AUTH data.
//
// ProtocolTrace is the protocol trace file of one client (SMTP, POP3, DNS): one line per
// exchange, "C: " for what the client sent, "S: " for what the server answered and "-- "
// for the client's own notes, appended to the file. Several clients may trace into the
// same file at once: each line goes out in one write, so lines never mix. Callers pass
// secrets already masked.
#pragma once

#include <string>

namespace SendDaemon {

unsigned CurrentSystemThreadId();
// "<client> {tid} - <text>" at debug level.
void WriteClientTraceLine(const char* client, const std::string& text);
// "[tid] <text>\n" at debug level, the form of the receivers' and senders' own steps.
void WriteThreadTraceLine(const std::string& text);

class ProtocolTrace {
 public:
  ProtocolTrace() = default;
  ~ProtocolTrace();
  ProtocolTrace(const ProtocolTrace&) = delete;
  ProtocolTrace& operator=(const ProtocolTrace&) = delete;

  // Opens (creates) the file for appending, closing an earlier one; false when it cannot.
  bool Open(const std::string& path);
  void Close();
  void Sent(const std::string& text) { Write("C: ", text); }
  void Received(const std::string& text) { Write("S: ", text); }
  void Note(const std::string& text) { Write("-- ", text); }

 private:
  void Write(const char* direction, const std::string& text);

  int m_fd = -1;
};

}  // namespace SendDaemon
