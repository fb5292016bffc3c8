// Text-mode line ends: a line feed is written as CR LF, CR LF is read as a line feed, and
// a lone CR stays either way.
#include "Platform/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        {"\r\nstarts and ends\r\n", "\nstarts and ends\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Platform::FromCrLf(c.file), c.text) << c.file;
        EXPECT_EQ(Platform::ToCrLf(c.text), c.file) << c.file;
    }
    // A CR before a CR LF stays; an existing CR LF gains a CR on writing, as in text mode.
    EXPECT_EQ(Platform::FromCrLf("a\r\r\nb\n"), "a\r\nb\n");
    EXPECT_EQ(Platform::ToCrLf("a\r\nb"), "a\r\r\nb");
}

TEST(LineEnds, LongRunsBetweenLineEndsComeThroughWhole)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26)) + (i % 5 ? "\n" : "\r");
    const std::string file = Platform::ToCrLf(text);
    EXPECT_EQ(file.size(), text.size() + 1600);
    EXPECT_EQ(Platform::FromCrLf(file), text);
}

} // namespace
