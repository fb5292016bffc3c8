// Every message of two real mail corpora shipped by Debian packages (the enmime Go
// library's test data and Python's test_email data) loads, saves and loads again to the
// same text (but for the white space reading drops at the end of a body), without an
// exception. The packages are installed by scripts/deps; their
// files are found with dpkg and never copied into the repository.
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"

#include "MailCorpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reading a part drops the white space at the end of its body, keeping one line feed
// after a final "=" (CMimeEntity::Parse); a multipart's preamble is kept as it is. A
// first load may still hold such white space (merging texts can leave some), which its
// first save then loses. So the texts of two loads are compared in this form: the tree
// with that one rule applied to every body, everything else (blank lines inside a body,
// headers, preambles, the shape) exactly as it is.
std::string BodyAsRead(std::string body)
{
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\r' || body.back() == '\n'))
        body.pop_back();
    if (!body.empty() && body.back() == '=')
        body.push_back('\n');
    return body;
}

// A container that reading makes (texts gathered into an alternative) gets a boundary of
// its own, new at every load: its number is no part of the text read.
std::string WithoutMadeBoundaries(std::string header)
{
    const std::string made = CMimeMultipart::MakeBoundary();
    const std::string prefix = made.substr(0, made.find_first_of("0123456789"));
    for (size_t at = header.find(prefix); at != std::string::npos; at = header.find(prefix, at + prefix.size())) {
        const size_t digits = at + prefix.size();
        header.erase(digits, header.find_first_not_of("0123456789", digits) - digits);
    }
    return header;
}

void AppendAsRead(const CMimeEntity &part, std::string &out)
{
    const std::string header = part.GetHeaderText();
    out.append(WithoutMadeBoundaries(header));
    const auto *multipart = dynamic_cast<const CMimeMultipart *>(&part);
    if (multipart != nullptr && multipart->GetPartCount() > 0) {
        out.append(multipart->GetBody()); // the preamble
        for (const auto &child : multipart->GetParts()) {
            out.append("\n<part>\n");
            AppendAsRead(*child, out);
        }
        out.append("\n<end>\n");
        return;
    }
    // A single part, or a multipart body kept whole: the body follows the header block.
    const std::string text = part.ToString();
    EXPECT_EQ(text.compare(0, header.size(), header), 0) << text;
    out.append(BodyAsRead(text.substr(std::min(header.size(), text.size()))));
}

std::string AsRead(const CMimeMessage &message)
{
    std::string out;
    if (!message.GetRoot().IsEmpty())
        AppendAsRead(*message.GetRoot(), out);
    return out;
}

// The comparison must see a blank line lost inside a body, yet not the white space that
// reading drops at a body's end.
TEST(CorpusRoundTrip, ComparedFormKeepsInnerBlankLinesOnly)
{
    const std::string head = "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n";
    const std::string tail = "\n--b\nContent-Type: application/octet-stream\n\nxyz\n--b--\n";
    CMimeMessage withBlank, without;
    withBlank.Parse(head + "a\n\nb" + tail);
    without.Parse(head + "a\nb" + tail);
    EXPECT_NE(AsRead(withBlank), AsRead(without));

    CMimeMessage trailing;
    trailing.Parse(head + "a\n\nb" + tail);
    auto *root = dynamic_cast<CMimeMultipart *>(trailing.GetRoot().Get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetPartCount(), 2u);
    root->GetPart(0)->AppendBody("\n\n\n");
    EXPECT_EQ(AsRead(trailing), AsRead(withBlank));
    EXPECT_NE(trailing.ToString(), withBlank.ToString());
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
            ASSERT_TRUE(first.SaveToFile(saved));
            CMimeMessage second;
            ASSERT_TRUE(second.LoadFromFile(saved));
            const std::string secondText = second.ToString();
            EXPECT_EQ(AsRead(second), AsRead(first));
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

// Every real message, read from its file and saved again without a change, is written as
// the file it was read from, in its CR LF form (a file with line feeds alone gains the CRs).
TEST(CorpusRoundTrip, EveryMessageSavedUnchangedIsItsFileByteForByte)
{
    const std::vector<std::string> messages = MailCorpusPaths();
    if (messages.empty())
        GTEST_SKIP() << "the corpus packages are not installed (scripts/deps build installs them)";
    const auto folder = std::filesystem::temp_directory_path() / ("mime-corpus-bytes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string read = (folder / "read.eml").string();
    const std::string saved = (folder / "saved.eml").string();
    size_t checked = 0;
    for (const auto &path : messages) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The CR LF form: a line feed without its CR gains one.
        std::string file;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                file.push_back('\r');
            file.push_back(bytes[i]);
        }
        std::ofstream(read, std::ios::binary | std::ios::trunc) << file;
        CMimeMessage message;
        if (!message.LoadFromFile(read))
            continue; // an empty file has nothing to load
        ASSERT_TRUE(message.SaveToFile(saved));
        std::ifstream written(saved, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()) == file);
        ++checked;
    }
    std::filesystem::remove_all(folder);
    EXPECT_GT(checked, 100u);
}

} // namespace
