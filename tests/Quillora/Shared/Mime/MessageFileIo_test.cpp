// Message files: CR LF on disk and line feeds in memory, converted through a fixed
// buffer on reading and on writing, with the same bytes as the whole-text forms.
#include "Quillora/Shared/Mime/MessageFileIo.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/TransferCoding.h"

#include "Platform/FileSystem.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Texts whose line ends land on every side of the write buffer's edge (64 KB).
std::string LongText()
{
    std::string text;
    for (size_t i = 0; text.size() < 200000; ++i)
        text += std::string(i % 97, 'x') + (i % 5 == 0 ? "\r\n" : "\n");
    return text;
}

TEST(MessageFileIo, ReadingTurnsCrLfIntoLineFeedsAndKeepsLoneCrs)
{
    const std::string longBytes = Platform::ToCrLf(LongText());
    // The file's bytes, and the text read from them.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"no line end", "no line end"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"\r\n\r\n", "\n\n"},
        {"lone\rcr\r", "lone\rcr\r"},
        {"a\r\r\nb\n", "a\r\nb\n"},
        {"\r", "\r"},
        {longBytes, Platform::FromCrLf(longBytes)},
    };
    // A CR LF pair and a lone CR on every side of the read buffer's edge (64 KB).
    for (size_t before = 65533; before <= 65537; ++before) {
        cases.emplace_back(std::string(before, 'x') + "\r\ny", std::string(before, 'x') + "\ny");
        cases.emplace_back(std::string(before, 'x') + "\rz\r", std::string(before, 'x') + "\rz\r");
        cases.emplace_back(std::string(before, 'x') + "\r\r\nw", std::string(before, 'x') + "\r\nw");
    }
    TempFolder folder;
    for (const auto &[bytes, expected] : cases) {
        WriteBytes(folder.File("m.eml"), bytes);
        std::string text = "old content";
        ASSERT_TRUE(ReadMessageFileText(folder.File("m.eml"), text));
        EXPECT_EQ(text, expected) << bytes.size() << ": " << bytes.substr(0, 40);
    }
    std::string text;
    EXPECT_FALSE(ReadMessageFileText(folder.File("missing.eml"), text));
}

TEST(MessageFileIo, WritingGivesTheBytesOfTheWholeTextForm)
{
    TempFolder folder;
    for (const std::string &text : {std::string(), std::string("a\nb"), std::string("\r\n\n"), LongText()}) {
        ASSERT_EQ(WriteMessageFileText(folder.File("m.eml"), text), FileWriteResult::Written);
        EXPECT_EQ(ReadBytes(folder.File("m.eml")), Platform::ToCrLf(text));
    }
    // Pieces through the buffer and through Append come out in order.
    ASSERT_EQ(WriteMessageFile(folder.File("m.eml"),
                               [](TextSink &sink) {
                                   sink.Buffer() += "head\n";
                                   sink.Append(LongText());
                                   sink.Buffer() += "tail\n";
                               }),
              FileWriteResult::Written);
    EXPECT_EQ(ReadBytes(folder.File("m.eml")), Platform::ToCrLf("head\n" + LongText() + "tail\n"));
}

TEST(MessageFileIo, AFailingWriterReplacesNothing)
{
    TempFolder folder;
    WriteBytes(folder.File("m.eml"), "kept");
    EXPECT_THROW(WriteMessageFile(folder.File("m.eml"),
                                  [](TextSink &sink) {
                                      sink.Append(LongText());
                                      throw std::runtime_error("stop");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(ReadBytes(folder.File("m.eml")), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("")), {}), 1);
}

TEST(MessageFileIo, ALargeMessageSavesAsItsTextForm)
{
    // A base64 attachment over several write buffers, ending in "=" padding (the body
    // then keeps a line feed after it).
    std::string bytes(300001, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7919 % 251);
    std::string body;
    Base64EncodeBytes(bytes.data(), bytes.size(), body);
    const std::string text = "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nhi\n"
                             "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; "
                             "filename=\"f.bin\"\nContent-Transfer-Encoding: base64\n\n" +
                             Platform::FromCrLf(body) + "\n--b--\n";
    CMimeMessage message;
    message.Parse(text);
    TempFolder folder;
    ASSERT_TRUE(message.SaveToFile(folder.File("m.eml")));
    EXPECT_EQ(ReadBytes(folder.File("m.eml")), Platform::ToCrLf(message.ToString()));
    CMimeMessage loaded;
    ASSERT_TRUE(loaded.LoadFromFile(folder.File("m.eml")));
    EXPECT_EQ(loaded.ToString(), message.ToString());
    ASSERT_EQ(loaded.GetAttachmentCount(), 1u);
    EXPECT_EQ(loaded.GetAttachment(0)->GetDecodedContent(), bytes);
}

} // namespace
