// The program's own header fields ("X-Qo-..." and "X-Vek-...", an attachment's local
// path among them) are notes for this machine only. The sender already keeps only the
// listed root fields; this takes the program's fields out of the header blocks of the
// message's parts as well, just before the text goes to a server. Everything else of the
// text stays byte for byte.
#pragma once

#include <string>

namespace SendDaemon {

// The message text with line feeds alone (the form the sender transmits). The header
// blocks of the parts, found through the boundaries that the root and the parts declare,
// lose every field whose name begins with "X-Qo-" or "X-Vek-" (letter case aside), with
// its continuation lines.
void RemoveInternalPartHeaders(std::string& text);

}  // namespace SendDaemon
