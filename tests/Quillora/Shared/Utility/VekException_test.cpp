/*
 * Follows an error from the throw to the text a user reads. A message and a code are joined into
 * one line, the code decides which exception type is thrown, and ReportError hands the text to a
 * message box or takes a fallback from the string table. TryInvoke turns exceptions into a false
 * result and a stored last error text. The message box handler and that stored text live outside
 * the single test, so the tests that use them reset or clear them.
 */
#include "Quillora/Shared/Utility/VekException.h"

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Platform/MessageBox.h"
#include "Platform/PlatformError.h"
#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"

namespace {

inline constexpr uint32_t IDS_TEST_FALLBACK = 4100001;
inline constexpr Platform::StringTableEntry kTestStrings[] = {
    {IDS_TEST_FALLBACK, "IDS_TEST_FALLBACK", "Fallback text"},
};
// Built for its effect only: it makes the fallback text known under its ID, which ReportError and
// the throw from a resource look up.
inline const Platform::StringTableRegistration kTestStringsRegistered{kTestStrings};

TEST(VekException, FullMessageForms) {
  struct Case {
    std::string message;
    uint32_t code;
    std::string full;
  };
  // A code other than 0 adds " : (0x...) " and the system's text, and turns line feeds in the
  // message into spaces; a carriage return stays. A code the system has no text for still leaves
  // the number and the space behind it.
  const Case cases[] = {
      {"Cannot open", 0, "Cannot open"},
      {"Line\nbreak", 0, "Line\nbreak"},  // code 0: the message stands alone
      {"Cannot open", 5, "Cannot open : (0x5) Access is denied."},
      {"Cannot open", 0x1234abc, "Cannot open : (0x1234abc) "},
      {"a\nb\rc", 2, "a b\rc : (0x2) The system cannot find the file specified."},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CVekException(c.message, c.code).GetFullMessage(), c.full);
}

TEST(VekException, ThrownByValueCaughtAsBaseAndStdException) {
  try {
    ThrowVekException("Disk full?", 112);
  } catch (const CException& e) {
    EXPECT_EQ(e.GetErrorMessage(), "Disk full? : (0x70) There is not enough space on the disk.");
    EXPECT_STREQ(e.what(), "Disk full? : (0x70) There is not enough space on the disk.");
  }
  EXPECT_THROW(ThrowVekExceptionFromResource(IDS_TEST_FALLBACK), std::exception);
  try {
    // An ID without a string still throws, with an empty message.
    ThrowVekExceptionFromResource(4199999, 0);
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage(), "");
  }
}

// A platform code that reports a failure of the storage (the store throws its file errors
// with their codes) comes as a CStorageException, with the text every such error has.
TEST(VekException, AStorageCodeThrowsTheStorageFailure) {
  const struct {
    uint32_t code;
    bool storage;
  } cases[] = {{Platform::kErrorDiskFull, true},  {Platform::kErrorAccessDenied, true},
               {Platform::kErrorIoDevice, true},  {Platform::kErrorWriteProtect, true},
               {Platform::kErrorInvalidParameter, false}, {Platform::kErrorFileNotFound, false},
               {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    try {
      ThrowVekException("Cannot write file \"x\"", c.code);
    } catch (const CVekException& e) {
      // Both kinds arrive in the same handler, so only the dynamic type tells them apart; handlers
      // for CVekException keep working for storage failures.
      EXPECT_EQ(dynamic_cast<const CStorageException*>(&e) != nullptr, c.storage);
      EXPECT_EQ(e.GetFullMessage(), CVekException("Cannot write file \"x\"", c.code).GetFullMessage());
    }
  }
}

TEST(VekException, GetErrorMessageRefusesShortBuffers) {
  const CVekException e("12345");
  char buffer[8];
  // The fill shows whether a refused call wrote anything. Five characters need six bytes with the
  // terminator, so a size of 5 is refused whole rather than cut.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(e.GetErrorMessage(buffer, 5));
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_FALSE(e.GetErrorMessage(nullptr, 100));
  EXPECT_TRUE(e.GetErrorMessage(buffer, 6));
  EXPECT_STREQ(buffer, "12345");
}

TEST(VekException, ReportErrorFallsBackToTheStringTable) {
  std::string shown, caption;
  // The handler stands in for the box and writes to this test's local strings, so it must be
  // removed before they go out of scope.
  Platform::SetMessageBoxHandler([&](const Platform::MessageBoxRequest& r) {
    shown = r.text;
    caption = r.caption;
    return Platform::IDOK;
  });
  EXPECT_EQ(CVekException().ReportError(Platform::MB_OK, IDS_TEST_FALLBACK), Platform::IDOK);
  EXPECT_EQ(shown, "Fallback text");
  EXPECT_EQ(caption, LoadResourceString(AFX_IDS_APP_TITLE));
  CVekException("Own text").ReportError(Platform::MB_OK, IDS_TEST_FALLBACK);
  EXPECT_EQ(shown, "Own text");
  // Without a message a code alone does not make a text: the fallback is shown.
  CVekException("", 5).ReportError(Platform::MB_OK, IDS_TEST_FALLBACK);
  EXPECT_EQ(shown, "Fallback text");
  CVekException("Locked", 5).ReportError(Platform::MB_OK, IDS_TEST_FALLBACK);
  EXPECT_EQ(shown, "Locked : (0x5) Access is denied.");
  Platform::SetMessageBoxHandler({});
}

TEST(VekException, InternalErrorTexts) {
  const std::string support(SupportAddress());
  EXPECT_FALSE(support.empty());
  EXPECT_EQ(InternalErrorText("validation", 36),
            "validation(36) : An internal error has occurred. Please contact us at " + support +
                ". Please refer to the product name and version.");
  EXPECT_EQ(InvalidArgumentsErrorText("MessageLogger", 46),
            "MessageLogger(46) : An internal error has occurred. Invalid arguments have been passed "
            "to the function. Please contact us at " +
                support + ". Please refer to the product name and version.");
  EXPECT_EQ(SourceUnitName("/src/Quillora/Shared/Utility/Observer.cpp"), "Observer");
  EXPECT_EQ(SourceUnitName("C:\\src\\stable.cpp"), "stable");
  // The call must stay on the very next line, since the expected text is built from this line's
  // number plus one.
  const int line = __LINE__ + 1;
  const std::string here = InternalErrorTextHere();
  EXPECT_EQ(here.rfind("VekException_test(" + std::to_string(line) + ") : An internal", 0), 0u) << here;
  try {
    // The third argument is the code; it is kept apart from the message, which names only the unit
    // and its line.
    ThrowInternalError("stable", 892, 38);
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetCode(), 38u);
    EXPECT_EQ(e.GetMessage(), InternalErrorText("stable", 892));
  }
}

// The exception's text is inserted as data: its own "%" and "%s" come through unchanged, while
// "%%" in the format becomes one "%". A null exception gives an empty text, and a long result is
// cut to 1023 bytes.
TEST(VekException, FormatExceptionMessage) {
  const CVekException e("50% done %s");
  EXPECT_EQ(FormatExceptionMessage("Error reading \"%s\" (100%%)", &e),
            "Error reading \"50% done %s\" (100%)");
  EXPECT_EQ(FormatExceptionMessage("Error %s", nullptr), "");
  const CVekException longOne(std::string(2000, 'a'));
  EXPECT_EQ(FormatExceptionMessage("%s", &longOne).size(), 1023u);
}

TEST(VekException, TryInvokeStoresTheFailure) {
  // Cleared first, so that the check after the successful call proves that success stores no text.
  ClearLastErrorText();
  EXPECT_TRUE(TryInvoke([] {}));
  EXPECT_FALSE(HasLastErrorText());
  EXPECT_FALSE(TryInvoke([] { return false; }));
  // The stored text is a single line: the line feed becomes a space even with code 0, where
  // GetFullMessage would keep it.
  EXPECT_FALSE(TryInvoke([] { ThrowVekException("Bad\nthing 100%", 0); }));
  EXPECT_EQ(GetLastErrorText(), "Bad thing 100%");
  // An exception of another type loses its own text: "x" is replaced by the internal error of the
  // given unit and line. A thrown int is treated the same way, with the place of the call.
  EXPECT_FALSE(TryInvokeAt("prepmsg", 373, [] { throw std::runtime_error("x"); }));
  EXPECT_EQ(GetLastErrorText(), InternalErrorText("prepmsg", 373));
  const int line = __LINE__ + 1;
  EXPECT_FALSE(TryInvoke([] { throw 42; }));
  EXPECT_EQ(GetLastErrorText(), InternalErrorText("VekException_test", line));
}

}  // namespace
