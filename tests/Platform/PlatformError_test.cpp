/*
 * Checks the translation of errno values to Windows error numbers, the texts for those numbers,
 * and the last code kept per thread. A translation also stores its result as the calling thread's
 * last code.
 */
#include "Platform/PlatformError.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(PlatformError, ErrnoMapsToWindowsNumbers) {
  struct Case {
    int err;
    bool pathContext;
    uint32_t code;
  };
  // ENOENT gives 2 for a missing file but 3 when the caller says a path was meant. Translating 0
  // sets the last code back to 0.
  const Case cases[] = {
      {ENOENT, false, 2}, {ENOENT, true, 3}, {ENOTDIR, false, 3}, {EACCES, false, 5},
      {EPERM, false, 5},  {EEXIST, false, 183}, {ENOSPC, false, 112}, {EBUSY, false, 32},
      {ENOTEMPTY, false, 145}, {EINVAL, false, 87}, {0, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatformErrorFromErrno(c.err, c.pathContext), c.code) << c.err;
    EXPECT_EQ(GetLastPlatformError(), c.code) << c.err;
  }
}

TEST(PlatformError, TextsAreOursAndEmptyWhenUnknown) {
  EXPECT_EQ(PlatformErrorText(5), "Access is denied.");
  EXPECT_EQ(PlatformErrorText(2), "The system cannot find the file specified.");
  // An HRESULT that wraps a Windows error carries it in its low 16 bits, here 5.
  EXPECT_EQ(PlatformErrorText(0x80070005u), "Access is denied.");
  EXPECT_EQ(PlatformErrorText(0x12345678u), "");
  // An errno without a Windows number keeps its own English text.
  const uint32_t code = PlatformErrorFromErrno(ECONNREFUSED);
  EXPECT_EQ(code, Platform::kErrnoCodeBit | ECONNREFUSED);
  EXPECT_EQ(PlatformErrorText(code), "Connection refused.");
}

TEST(PlatformError, EachThreadHasItsOwnCode) {
  SetLastPlatformError(5);
  // Starts at 99 so that the 0 checked below must have been read by the new thread.
  uint32_t seenByOther = 99;
  std::thread other([&] {
    seenByOther = GetLastPlatformError();
    SetLastPlatformError(183);
  });
  other.join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(GetLastPlatformError(), 5u);
}

}  // namespace
