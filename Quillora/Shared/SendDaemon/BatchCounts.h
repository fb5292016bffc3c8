// The "*.eml" counts of batch folders that the room searches ask for, kept between searches
// so that filling a batch with n files does not list it n times.
//
// A kept count is bound to the folder's modification time (nanoseconds) at which it was
// right, and a look-up stats the folder first: while the time is unchanged the kept count
// is answered; any other time makes it count again. The placing functions of
// SendDaemonUtils make their change through FollowBatchChange, which reads the folder's
// time just before and just after the change and moves the kept count on by the change's
// delta when the time before was the kept one (so a writer never invalidates its own
// count). Files removed or added any other way (a plain unlink, another process) show as
// a new time and are counted again.
//
// Within this process a folder's followed changes and its listings happen one at a time
// (one lock per folder, held only around the rename and the two stats, or the listing):
// otherwise another thread's file placed between the two stats of a change would be
// folded into the time after it without being counted, and a count could miss a file
// whose placing had already returned, letting a batch take files past its room.
//
// What stays outside: a change made another way while a change is followed is taken into
// the time after it (a file removed then stays counted, and the batch closes early; a file
// added by another process is missed until the folder's next change made another way), and
// on a file system that stamps folders in coarse clock ticks a change made another way in
// the same tick as the kept time shows only at the folder's next change. The count is shared
// by every object and thread of the process, so a batch filled through several
// CBatchFolder objects still closes at its limit, give or take the files that objects
// place between their room check and their placing.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace SendDaemon {

// The number of "*.eml" entries of a batch folder, as CountMessageFiles, from the kept
// count while the folder is unchanged; false when it cannot be counted.
bool CountBatchMessages(const std::string& batch, int& count);

// The folder's modification time in nanoseconds, or 0 when it cannot be read.
int64_t BatchFolderStamp(const std::string& folder);

// One folder that a change touches, and by how many "*.eml" files (1 added, -1 taken out,
// 0 for a file that is no message).
struct BatchChange {
  const std::string& folder;
  int delta;
};

// Runs change, which alters the "*.eml" files of the folders named (existing folders, one or
// two) by their deltas and answers whether it did, while no other followed change or listing
// of those folders runs in this process; the kept counts follow it. Answers what change
// answers; after a failed change nothing is followed (a folder it altered anyway shows a new
// time and is counted again).
bool FollowBatchChange(std::initializer_list<BatchChange> folders, const std::function<bool()>& change);

}  // namespace SendDaemon
