// Data and temporary folders, version text, GUID texts and unique numbers.
#include "Quillora/Shared/Utility/SmallUtilities.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <set>
#include <sys/stat.h>

#include "Platform/MessageBox.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

TEST(SmallUtilities, DataFolderIsMadePrivateOnceUnderTheDataHome) {
  const std::string folder = GetAppDataFolder();
  EXPECT_EQ(folder, (test_home::Root() / "data/Brandvik/Quillora/3/").string());
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Kept for the process: a changed environment is not asked again.
  ::setenv("XDG_DATA_HOME", "/elsewhere", 1);
  // Later calls return the first answer, so the variable has to be set before anything asks for
  // the folder. The test puts it back for code that reads it afterwards.
  EXPECT_EQ(GetAppDataFolder(), folder);
  ::setenv("XDG_DATA_HOME", (test_home::Root() / "data").c_str(), 1);
  EXPECT_EQ(GetTempFolder().back(), '/');
}

TEST(SmallUtilities, BuildNumberAndVersionText) {
  // Where there is a colon the number must follow it at once: "Build: 470" fails on the space, and
  // in "1:" the digit before the colon does not count. Reading stops at the first character that
  // is no digit, and leading zeros are dropped, so "Build:0470x" gives "470".
  const struct {
    const char* text;
    const char* number;
  } cases[] = {{"470", "470"}, {"Build:0470x", "470"}, {"Build: 470", "no_build_number"}, {"007", "7"}, {"0", "0"},
               {"abc", "no_build_number"}, {"1:", "no_build_number"}, {"", "no_build_number"}};
  for (const auto& c : cases) EXPECT_EQ(ParseBuildNumber(c.text), c.number) << c.text;
  EXPECT_EQ(GetBuildNumber(), "470");
  EXPECT_EQ(GetProductVersionString(), "Brandvik Quillora 3.2.470 Standard Edition");
}

TEST(SmallUtilities, GuidTextsUseTheSystemForms) {
  Platform::Guid guid;
  guid.data1 = 0x0A1B2C3D;
  guid.data2 = 0xABCD;
  guid.data3 = 0x4EF0;
  const uint8_t bytes[8] = {0x8A, 0x0B, 0xC0, 0x01, 0x02, 0xD3, 0xE4, 0xF5};
  std::copy(std::begin(bytes), std::end(bytes), guid.data4);
  // The third group is printed in lower case and the others in upper case. Code that compares
  // these texts by case depends on that mix.
  EXPECT_EQ(FormatGuid(guid, kGuidTextFormat), "{0A1B2C3D-ABCD-4ef0-8A0B-C00102D3E4F5}");
  EXPECT_EQ(FormatGuid(guid, kGuidBoundaryFormat), "0A1B2C3DABCD$4ef0$8A0B$C00102D3E4F5");
  // The eleven values come twice, so a format may use them again; extras print nothing.
  EXPECT_EQ(FormatGuid(guid, "%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X=%08lX|%u|%%|%q"),
            "0A1B2C3DABCD4EF08A0BC00102D3E4F5=0A1B2C3D|43981|%|%q");

  // The fixed 4 and the choice of 8, 9, A or B are the version and variant marks of a random GUID.
  const boost::regex shape("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9a-f]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string text = NewGuidString();
    EXPECT_EQ(text.size(), 38u);
    EXPECT_TRUE(boost::regex_match(text, shape)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(SmallUtilities, UniqueNumbersFoldTheGuidWords) {
  Platform::Guid guid;
  guid.data1 = 1000;
  guid.data2 = 7;  // word 2 = 7 + (data3 << 16)
  guid.data3 = 0;
  // The words are folded by remainder: 1000 % 7 is 6. The zero words must be skipped, since a
  // remainder by zero is undefined.
  EXPECT_EQ(UniqueNumberFromGuid(guid), 1000u % 7u) << "zero words are passed over";
  // These bytes form the little-endian words 50 and 3, so the 6 from before stays 6 after % 50 and
  // becomes 0 after % 3.
  const uint8_t bytes[8] = {50, 0, 0, 0, 3, 0, 0, 0};
  std::copy(std::begin(bytes), std::end(bytes), guid.data4);
  EXPECT_EQ(UniqueNumberFromGuid(guid), ((1000u % 7u) % 50u) % 3u);

  std::set<uint32_t> seen;
  for (int i = 0; i < 20; ++i) seen.insert(GenerateUniqueNumber());
  // Folding can make numbers small, so repeats are allowed; only a constant result fails.
  EXPECT_GT(seen.size(), 1u);
}

TEST(SmallUtilities, MessageBoxesCarryTheApplicationTitle) {
  std::string caption;
  Platform::SetMessageBoxHandler([&](const Platform::MessageBoxRequest& request) {
    caption = request.caption;
    return Platform::IDNO;
  });
  EXPECT_EQ(AppMessageBox("Question?", Platform::MB_YESNO), Platform::IDNO);
  EXPECT_EQ(caption, "Brandvik Quillora");
  // The handler refers to a local variable, so it must be removed before the test returns.
  Platform::SetMessageBoxHandler(nullptr);
}

TEST(SmallUtilities, HighColourMeansMoreThan256Colours) {
  EXPECT_TRUE(IsHighColorDisplay(nullptr)) << "without a display the answer is high colour";
  int someWindow = 0;
  // This is no real window: the pointer is only compared, never followed.
  const auto* asked = reinterpret_cast<const wxWindow*>(&someWindow);
  const wxWindow* seen = nullptr;
  // The limit lies between 8 bits, which give exactly 256 colours, and 15 bits, which give 32768.
  const struct {
    int bitsPerPixel;
    bool high;
  } cases[] = {{1, false}, {4, false}, {8, false}, {15, true}, {16, true}, {24, true}, {32, true}};
  for (const auto& c : cases) {
    SetDisplayColorDepthQuery([&](const wxWindow* window) {
      seen = window;
      return c.bitsPerPixel;
    });
    EXPECT_EQ(IsHighColorDisplay(asked), c.high) << c.bitsPerPixel;
    EXPECT_EQ(seen, asked) << "the query is asked about the caller's window";
  }
  // The last query still refers to locals of this test, so it is removed, which also brings back
  // the answer for no display.
  SetDisplayColorDepthQuery(nullptr);
  EXPECT_TRUE(IsHighColorDisplay(nullptr));
}

}  // namespace
