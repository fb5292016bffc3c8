// The status that the worker thread reports to the main window, and how it is posted.
//
// Posts go to the process-wide status sink (Platform/StatusSink.h) that the main window
// registers; without one they are dropped. The code is the first value of a post, the
// count (messages sent) the second.
#pragma once

#include <cstdint>

enum class ServerStatus : int {
  Preparing = 1,
  Receiving = 2,
  ApplyingRules = 3,
  Sending = 4,
  CleaningUp = 5,
  Finished = 6,
  Idle = 7,
  FinishedWithErrors = 8,
  Inactive = 9,
  Stopped = 10,
  MessageReceived = 11,
  MessagesSent = 12,
  MessageRemoved = 13,  // posted by the clean-up for each message removed from a server
  FollowingUp = 14,
};

// False when no sink is registered (nothing is posted then). Callers ignore the answer.
bool PostServerStatus(int code, intptr_t value);
inline bool PostServerStatus(ServerStatus code, intptr_t value) {
  return PostServerStatus(static_cast<int>(code), value);
}
