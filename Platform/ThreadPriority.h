// Scheduling priority of the calling thread.
//
// The mail-processing thread runs at the lowest priority (nice 19) so that it yields to
// every other work of the machine. Linux keeps the nice value per thread and a new thread
// inherits its creator's, so threads that the worker starts for sending set themselves
// back to normal (nice 0). Raising a priority again needs the right to do so (RLIMIT_NICE
// or CAP_SYS_NICE): without it the thread stays at its inherited value and the call
// answers false with the platform error.
#pragma once

namespace Platform {

inline constexpr int kIdleNice = 19;
inline constexpr int kNormalNice = 0;

// Sets the calling thread's nice value; false (last platform error set) when refused.
bool SetCurrentThreadNice(int nice);
// The calling thread's nice value.
int GetCurrentThreadNice();

inline bool SetCurrentThreadIdlePriority() { return SetCurrentThreadNice(kIdleNice); }
inline bool SetCurrentThreadNormalPriority() { return SetCurrentThreadNice(kNormalNice); }

}  // namespace Platform
