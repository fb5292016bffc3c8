// Mail files read by hand: every line end, whatever the system that wrote it,
// reaches the check as CR LF.
#include <string>

#include <gtest/gtest.h>

#include "Kelvane/tools/MailFile.h"

namespace kelvane {
namespace {

TEST(MailFile, EveryLineEndBecomesCrLf)
{
    const struct {
        const char *name;
        std::string raw;
        std::string mail;
    } cases[] = {
        {"CR LF stays", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"bare LF", "a\nb\n", "a\r\nb\r\n"},
        {"bare CR (old Mac mail)", "a\rb\r\rc", "a\r\nb\r\n\r\nc"},
        {"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb"},
        {"CR CR LF is two line ends", "a\r\r\nb", "a\r\n\r\nb"},
        {"a CR at the very end", "a\r", "a\r\n"},
        {"no line end", "abc", "abc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithCrLf(c.raw), c.mail) << c.name;
}

TEST(MailFile, AFolderOrAMissingFileIsNoMail)
{
    EXPECT_FALSE(ReadMailFile("/").has_value());
    EXPECT_FALSE(ReadMailFile("/nonexistent/mail.eml").has_value());
}

}  // namespace
}  // namespace kelvane
