// The status that the worker thread reports to the main window, and how it is posted.
//
// Posts go to the process-wide status sink (Platform/StatusSink.h) that the main window
// registers; without one they are dropped. The code is the first value of a post, the
// count (messages sent) the second.
#pragma once

#include <cstdint>

enum ServerStatus : int {
  SERVER_STATUS_PREPARING = 1,
  SERVER_STATUS_RECEIVING = 2,
  SERVER_STATUS_APPLYING_RULES = 3,
  SERVER_STATUS_SENDING = 4,
  SERVER_STATUS_CLEANING_UP = 5,
  SERVER_STATUS_FINISHED = 6,
  SERVER_STATUS_IDLE = 7,
  SERVER_STATUS_FINISHED_WITH_ERRORS = 8,
  SERVER_STATUS_INACTIVE = 9,
  SERVER_STATUS_STOPPED = 10,
  SERVER_STATUS_MESSAGE_RECEIVED = 11,
  SERVER_STATUS_MESSAGES_SENT = 12,
  SERVER_STATUS_MESSAGE_REMOVED = 13,  // understood by the window, never posted here
  SERVER_STATUS_FOLLOWING_UP = 14,
};

// False when no sink is registered (nothing is posted then). Callers ignore the answer.
bool PostServerStatus(int code, intptr_t value);
