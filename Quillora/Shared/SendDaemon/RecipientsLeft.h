// A message that the server took for some of its recipients and refused for now for
// others (greylisting) is sent again to those others alone. Its file names them in the
// program's own header "X-Vek-Recipients-Left": when the header is there, it is the
// whole envelope (GetMessageInfo), in place of "X-Vek-Recipient-Override" or "To" with
// "CC" and "BCC", which stay as they were for the readers of the message. Like every
// "X-Vek-" header it never leaves the machine.
#pragma once

#include <string>
#include <vector>

namespace SendDaemon {

inline constexpr const char* kRecipientsLeftHeader = "X-Vek-Recipients-Left";

// Rewrites the message file so that it names these recipients alone (bare addresses),
// in one step: the new text goes into a file beside it, which is renamed over it, and
// keeps the file's time (its age, by which failed messages expire). A reader, or a kill,
// meets the old file or the new one, never a part. False with the reason as the last
// error; the file is then as it was.
bool KeepOnlyRecipients(const std::string& messageFile, const std::vector<std::string>& recipients);

}  // namespace SendDaemon
