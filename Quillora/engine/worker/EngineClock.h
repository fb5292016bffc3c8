// The wall clock of the schedule and of the pass bookkeeping (LastCompleted), which tests
// replace to place a pass at a chosen time of day.
#pragma once

#include <ctime>

std::time_t EngineNow();
// nullptr goes back to the system clock.
void SetEngineClock(std::time_t (*clock)());
