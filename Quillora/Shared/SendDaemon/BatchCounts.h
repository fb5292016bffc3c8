// The "*.eml" counts of batch folders that the room searches ask for, kept between searches
// so that filling a batch with n files does not list it n times.
//
// A kept count is bound to the folder's modification time (nanoseconds) at which it was
// right, and a look-up stats the folder first: while the time is unchanged, nobody added or
// removed an entry and the kept count is answered; any other time makes it count again.
// The placing functions of SendDaemonUtils report the files that this process adds to or
// takes out of a folder, with the folder's time read before the change: when that time is
// still the kept one, the change was the only one and the kept count follows it (so a
// writer never invalidates its own count); otherwise the kept count is dropped. Files
// removed or added any other way (another thread's plain unlink, another process) show as
// a new time and are counted. The count is shared by every object and thread of the
// process, so a batch filled through several CBatchFolder objects still closes at its limit.
// Where the file system stamps a folder in coarse clock ticks (before Linux 6.13), a change
// made another way, or a count taken while another thread placed a file, within the same
// tick as the kept time shows only at the folder's next change: a batch may then take one
// file more than its room, as when two objects pass the room check at the same moment.
#pragma once

#include <cstdint>
#include <string>

namespace SendDaemon {

// The number of "*.eml" entries of a batch folder, as CountMessageFiles, from the kept
// count while the folder is unchanged; false when it cannot be counted.
bool CountBatchMessages(const std::string& batch, int& count);

// The folder's modification time in nanoseconds, or 0 when it cannot be read; taken before
// a change that is then reported with NoteBatchMessageChange.
int64_t BatchFolderStamp(const std::string& folder);
// This process has just added (delta 1) or removed (delta -1) one "*.eml" file of folder,
// whose time before the change was stampBefore.
void NoteBatchMessageChange(const std::string& folder, int64_t stampBefore, int delta);

}  // namespace SendDaemon
