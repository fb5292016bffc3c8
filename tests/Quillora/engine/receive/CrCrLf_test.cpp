// The repair of doubled carriage returns and its search across block boundaries.
#include "Quillora/engine/receive/CrCrLf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

TEST(CrCrLfTest, ADoubledCarriageReturnIsOneLineEndAndLoneLineFeedsGetTheirCarriageReturn) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\r\r\nb\r\n", "a\r\nb\r\n"},
      {"From: x\r\r\nTo: y\r\r\n\r\r\nbody\r\r\n", "From: x\r\nTo: y\r\n\r\nbody\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\r\r\nb", "a\r\r\nb"},
      {"lone\rcr\r\n", "lone\rcr\r\n"},
      {"end\r\r", "end\r\r"},
      {"", ""},
  };
  for (const auto& [input, repaired] : cases) EXPECT_EQ(RepairCrCrLf(input), repaired) << input;
}

TEST(CrCrLfTest, TheSequenceIsFoundAcrossTheSearchBlocksAndOnlyThenTheFileIsRewritten) {
  const std::filesystem::path file = test_home::Root() / "message.eml";
  for (const size_t at : {size_t{0}, size_t{102398}, size_t{102399}, size_t{204795}}) {
    SCOPED_TRACE(at);
    std::string bytes(250000, 'x');
    bytes.replace(at, 3, "\r\r\n");
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_TRUE(FindCrCrLf(file.string()));
    ASSERT_TRUE(FixCrCrLfIfPresent(file.string()));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), RepairCrCrLf(bytes));
  }
  std::ofstream(file, std::ios::binary) << std::string(250000, 'y') << "\r\n";
  EXPECT_FALSE(FindCrCrLf(file.string()));
  EXPECT_FALSE(FindCrCrLf((test_home::Root() / "missing.eml").string()));
}

}  // namespace
