// A time bound for tests of mends against runaway input. With such a mend undone the
// work would run for hours; the test must then fail within seconds, not at the test
// runner's time-out. The work runs in a child process (a GoogleTest death test) that an
// alarm ends after the given seconds; pick a bound far above what the work takes, also
// in the sanitizer builds. Failures of the work's own checks fail the test as well.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

template <class Work>
void ExpectFinishesWithin(unsigned seconds, Work work)
{
    EXPECT_EXIT(
        {
            ::alarm(seconds);
            work();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the work did not finish within " << seconds << " s, or one of its checks failed";
}
