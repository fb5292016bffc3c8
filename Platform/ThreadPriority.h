// Scheduling priority of the calling thread.
//
// The mail-processing thread runs at the lowest priority (nice 19) so that it yields to
// every other work of the machine. Linux keeps the nice value per thread and a new thread
// inherits its creator's; raising a priority again needs the right to do so (RLIMIT_NICE
// or CAP_SYS_NICE), and without it the call answers false with the platform error. So
// threads that must run at normal priority whoever asks for them (the senders) are
// started through ThreadLauncher.h, not lowered and raised again.
#pragma once

namespace Platform {

inline constexpr int kIdleNice = 19;
inline constexpr int kNormalNice = 0;

// Sets the calling thread's nice value; false (last platform error set) when refused.
bool SetCurrentThreadNice(int nice);
// The calling thread's nice value.
int GetCurrentThreadNice();

inline bool SetCurrentThreadIdlePriority() { return SetCurrentThreadNice(kIdleNice); }

}  // namespace Platform
