// The application's hook for new event-log lines (CThisApp::OnLogLine).
//
// The event log calls OnLogLine on the thread that wrote the line. That may be any
// thread, and the caller may still hold the table mutex, so the hook must never wait
// for the GUI thread: it only appends the line to a queue and wakes the GUI, which takes
// the lines on its own thread (TakeQueuedLogLines) and shows them in its log pane and
// window. Until the GUI installs its receiver there is no application window: lines are
// dropped, as they are when no main window exists.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Shell {

// Called after each written line (with its line feed). Never blocks, never throws.
void OnLogLine(const std::string& line);

// wake is called after each queued line, on the writing thread, outside the queue's
// lock; it must only post to the GUI thread (e.g. a queued event), never wait. An empty
// function uninstalls the receiver and drops what is queued.
void SetLogLineReceiver(std::function<void()> wake);

// The queued lines, oldest first; the queue is empty afterwards.
std::vector<std::string> TakeQueuedLogLines();

// At most this many lines wait for the GUI; older ones are dropped first, so a GUI that
// stalls cannot make the writers grow memory without end.
inline constexpr size_t kMaxQueuedLogLines = 10000;

}  // namespace Shell
