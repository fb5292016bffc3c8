// Line-end conversion between message files and message text.
#include "Quillora/Shared/Mime/LineEnds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row is converted in both directions, so it must hold text that survives the round trip.
TEST(LineEnds, ConvertBothWaysAndLeaveLoneCarriageReturns)
{
    struct Case
    {
        std::string file;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},
        {"\r\n\r\n", "\n\n"},
        {"lone\rcr\r", "lone\rcr\r"},
        {"no line end", "no line end"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CrLfToLf(c.file), c.text) << c.file;
        EXPECT_EQ(LfToCrLf(c.text), c.file) << c.file;
    }
    // Only the CR directly before a line feed goes, and every line feed gains one, even after a
    // CR.
    EXPECT_EQ(CrLfToLf("a\r\r\nb\n"), "a\r\nb\n");
    EXPECT_EQ(LfToCrLf("a\r\nb"), "a\r\r\nb");
}

} // namespace
