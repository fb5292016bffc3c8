// Gives the program's other threads (the window above all) the processor while the
// processing thread works through a long step, without a fixed cost per item of work.
//
// The long loops of a pass (every autoresponder for every received message) call
// GiveWayToOtherThreads between items. The calling thread sleeps kGiveWayPause once at
// least kWorkBetweenPauses of time has gone by since its last pause, and otherwise goes on
// at once; so however short the items are, the thread never holds a core for more than
// kWorkBetweenPauses at a stretch, and the pauses cost about kGiveWayPause in every
// kWorkBetweenPauses (one part in fifty) instead of a pause per item. The time is kept per
// thread.
#pragma once

#include <chrono>

inline constexpr std::chrono::milliseconds kWorkBetweenPauses{50};
inline constexpr std::chrono::milliseconds kGiveWayPause{1};

// True when it paused.
bool GiveWayToOtherThreads();
