// Threads that start at the scheduling priority of the program, whichever thread asks.
//
// Linux keeps a nice value per thread and a new thread inherits its creator's. An
// unprivileged thread may raise its own nice value (lower its priority) but never lower
// it again (that needs CAP_SYS_NICE or room under RLIMIT_NICE). The mail-processing worker
// lowers its own thread to nice 19; the threads it has started would inherit that. So
// such threads are started by one launcher thread instead, which keeps the nice value of
// the thread that made it. The program makes the launcher early on its main thread
// (PrepareThreadLauncher); a launcher first made from a lowered thread tries to return
// to nice 0 and keeps the lowered value when it has no right to.
#pragma once

#include <functional>
#include <thread>

namespace Platform {

// Makes the launcher thread when it does not exist yet. Cheap afterwards.
void PrepareThreadLauncher();

// A new thread running body, started by the launcher. Throws std::system_error when the
// thread cannot be created.
std::thread StartLauncherThread(std::function<void()> body);

}  // namespace Platform
