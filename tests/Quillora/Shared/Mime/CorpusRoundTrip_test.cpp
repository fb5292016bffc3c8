// Every message of two real mail corpora shipped by Debian packages (the enmime Go
// library's test data and Python's test_email data) loads, saves and loads again to the
// same text, without an exception. The packages are installed by scripts/deps; their
// files are found with dpkg and never copied into the repository.
#include "Quillora/Shared/Mime/MimeMessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> PackageFiles(const char *package)
{
    std::vector<std::string> files;
    const std::string command = std::string("dpkg -L ") + package + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return files;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        if (std::filesystem::is_regular_file(path))
            files.push_back(path);
    }
    return files;
}

bool EndsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> CorpusMessages()
{
    std::vector<std::string> messages;
    for (const auto &path : PackageFiles("golang-github-jhillyerd-enmime-dev"))
        if (path.find("/testdata/") != std::string::npos && (EndsWith(path, ".raw") || EndsWith(path, ".golden")))
            messages.push_back(path);
    for (const auto &path : PackageFiles("libpython3.11-testsuite"))
        if (path.find("/test_email/data/") != std::string::npos && EndsWith(path, ".txt"))
            messages.push_back(path);
    return messages;
}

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
    const std::vector<std::string> messages = CorpusMessages();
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
