/*
 * Checks the last-error text, which is kept per thread: setters fill it from a format, a ready
 * string, an exception or a Win32 code, and readers on the same thread get it back or show it in a
 * message box. The tests share the main thread's text, so each one sets or clears it before
 * relying on it.
 */
#include "Quillora/Shared/Utility/LastError.h"

#include <thread>

#include <gtest/gtest.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

TEST(LastError, EachThreadReadsItsOwnText) {
  SetLastErrorText("main %i", 1);
  // These start at values the worker must overwrite, so a step that never ran can't pass for a
  // thread without text.
  std::string otherBefore = "unset";
  bool otherHadText = true;
  std::string otherAfter;
  std::thread other([&] {
    otherHadText = HasLastErrorText();
    otherBefore = GetLastErrorText();
    SetLastErrorText("other %s", "thread");
    otherAfter = GetLastErrorText();
  });
  other.join();
  EXPECT_FALSE(otherHadText);
  EXPECT_EQ(otherBefore, "");
  EXPECT_EQ(otherAfter, "other thread");
  EXPECT_EQ(GetLastErrorText(), "main 1");
  ClearLastErrorText();
  EXPECT_FALSE(HasLastErrorText());
}

TEST(LastError, TextsFromOutsideAreStoredVerbatim) {
  // The std::string overload does no formatting, so percent signs in outside text are not taken as
  // conversions.
  SetLastErrorText(std::string("100% %s %n"));
  EXPECT_EQ(GetLastErrorText(), "100% %s %n");
  SetLastErrorFromException(CVekException("a %s\r\nb"));
  // CR and LF each become one blank, hence two blanks before the "b".
  EXPECT_EQ(GetLastErrorText(), "a %s  b");
  SetLastErrorFromException(nullptr);
  EXPECT_EQ(GetLastErrorText(), "a %s  b");
  SetLastErrorFromException(CVekException(""));  // no text: nothing changes
  EXPECT_EQ(GetLastErrorText(), "a %s  b");
  SetLastErrorFromException(CVekException(std::string(2000, 'x')));
  // Longer texts are cut to 1023 characters.
  EXPECT_EQ(GetLastErrorText(), std::string(1023, 'x'));
}

TEST(LastError, Win32ErrorTexts) {
  EXPECT_EQ(GetWin32ErrorText(0), "");
  EXPECT_EQ(GetWin32ErrorText(2), "The system cannot find the file specified. (0x2)");
  EXPECT_EQ(GetWin32ErrorText(0x80070005u), "Access is denied. (0x80070005)");
  EXPECT_EQ(GetWin32ErrorText(0x8000ffffu), "0x8000ffff");
  SetLastErrorFromCode(5);
  EXPECT_EQ(GetLastErrorText(), "Access is denied. (0x5)");
  // Code 0 clears the "Access is denied" text stored just before.
  SetLastErrorFromCode(0);
  EXPECT_FALSE(HasLastErrorText());
  SetLastErrorToInvalidArguments("MessageLogger", 46);
  EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("MessageLogger", 46));
}

TEST(LastError, ShowLastErrorTextWithoutTextSaysSo) {
  std::string shown;
  Platform::SetMessageBoxLogSink([&](const Platform::MessageBoxRequest& r) { shown = r.text; });
  ClearLastErrorText();
  ShowLastErrorText();
  EXPECT_EQ(shown, "No error description available");
  SetLastErrorText("Broken");
  ShowLastErrorText();
  EXPECT_EQ(shown, "Broken");
  // The sink holds a reference to the local shown, so it must be removed before the test returns.
  Platform::SetMessageBoxLogSink({});
}

}  // namespace
