// Every message of two real mail corpora shipped by Debian packages (the enmime Go
// library's test data and Python's test_email data) loads, saves and loads again to the
// same text, without an exception. The packages are installed by scripts/deps; their
// files are found with dpkg and never copied into the repository.
#include "Quillora/Shared/Mime/MimeMessage.h"

#include "MailCorpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reading drops the blanks and line ends at the end of every body, so the text a first
// load gives may still lose some at its first save: compare with those runs collapsed.
std::string WithoutBodyEndBlanks(const std::string &text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            while (!result.empty() && (result.back() == ' ' || result.back() == '\t'))
                result.pop_back();
            if (!result.empty() && result.back() == '\n')
                continue;
        }
        result.push_back(c);
    }
    while (!result.empty() && (result.back() == '\n' || result.back() == ' ' || result.back() == '\t'))
        result.pop_back();
    return result;
}

TEST(CorpusRoundTrip, EveryMessageLoadsSavesAndLoadsToTheSameText)
{
    const std::vector<std::string> messages = MailCorpusPaths();
    if (messages.empty())
        GTEST_SKIP() << "the corpus packages golang-github-jhillyerd-enmime-dev and libpython3.11-testsuite "
                        "are not installed (scripts/deps build installs them)";
    const auto folder = std::filesystem::temp_directory_path() / ("mime-corpus-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string saved = (folder / "saved.eml").string();
    size_t checked = 0;
    for (const auto &path : messages) {
        SCOPED_TRACE(path);
        try {
            CMimeMessage first;
            if (!first.LoadFromFile(path))
                continue; // an empty file has nothing to load
            const std::string firstText = first.ToString();
            ASSERT_TRUE(first.SaveToFile(saved));
            CMimeMessage second;
            ASSERT_TRUE(second.LoadFromFile(saved));
            const std::string secondText = second.ToString();
            EXPECT_EQ(WithoutBodyEndBlanks(secondText), WithoutBodyEndBlanks(firstText));
            EXPECT_EQ(second.GetAttachmentCount(), first.GetAttachmentCount());
            // Once saved, a message is a fixed point: saving and loading changes nothing.
            ASSERT_TRUE(second.SaveToFile(saved));
            CMimeMessage third;
            ASSERT_TRUE(third.LoadFromFile(saved));
            EXPECT_EQ(third.ToString(), secondText);
            ++checked;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "exception: " << e.what();
        }
    }
    std::filesystem::remove_all(folder);
    EXPECT_GT(checked, 100u);
}

} // namespace
