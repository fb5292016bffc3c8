// Hostile received mail: deep nesting, very many parts and a very large attachment must
// load correctly, without losing text, with the tree's depth and breadth bounded.
// (How fast they load is measured by bench_mime.)
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"
#include "Quillora/Shared/Mime/TransferCoding.h"

#include "tests/FinishesWithin.h"

#include "HostileMessages.h"
#include "MimeTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

size_t TreeDepth(const CMimeEntityPtr &part)
{
    size_t deepest = 0;
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get()))
        for (const auto &child : multipart->GetParts())
            deepest = std::max(deepest, TreeDepth(child));
    return deepest + 1;
}

// Levels alternate between mixed and related, each with a leaf beside the next level,
// so no level can be flattened into its parent. No boundary is the start of another.
std::string DeeplyNested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += "Content-Type: multipart/" + std::string(i % 2 ? "related" : "mixed") + "; boundary=b" +
                std::to_string(i) + "x\n\n--b" + std::to_string(i) + "x\nContent-Type: application/x-leaf\n\nleaf" +
                std::to_string(i) + "\n--b" + std::to_string(i) + "x\n";
    }
    text += "Content-Type: text/plain\n\ninnermost\n";
    for (int i = levels - 1; i >= 0; --i)
        text += "--b" + std::to_string(i) + "x--\n";
    return text;
}

TEST(AdversarialInput, TenThousandNestingLevelsKeepEveryTextAndABoundedTree)
{
    // Without the bound on nesting this parse runs for many minutes: the bound on time
    // makes that a failure in seconds.
    ExpectFinishesWithin(30, [] {
        const int levels = 10000;
        CMimeMessage message;
        message.Parse(DeeplyNested(levels));
        EXPECT_LE(TreeDepth(message.GetRoot()), static_cast<size_t>(kMaxMultipartNesting) + 1);
        const std::string text = message.ToString();
        EXPECT_EQ(Count(text, "\nleaf"), static_cast<size_t>(levels));
        EXPECT_EQ(Count(text, "innermost"), 1u);
        CMimeMessage again;
        again.Parse(text);
        EXPECT_TRUE(again.ToString() == text); // (no diff of megabytes on failure)
    });
}

TEST(AdversarialInput, NestedMixedPartsFlattenWithoutLosingTheInnermostText)
{
    std::string text;
    const int levels = 10000;
    for (int i = 0; i < levels; ++i)
        text += "Content-Type: multipart/mixed; boundary=m" + std::to_string(i) + "x\n\n--m" + std::to_string(i) + "x\n";
    text += "Content-Type: text/plain\n\ncore\n";
    for (int i = levels - 1; i >= 0; --i)
        text += "--m" + std::to_string(i) + "x--\n";
    CMimeMessage message;
    message.Parse(text);
    EXPECT_LE(TreeDepth(message.GetRoot()), static_cast<size_t>(kMaxMultipartNesting) + 1);
    EXPECT_EQ(Count(message.ToString(), "\ncore"), 1u);
}

TEST(AdversarialInput, AHundredThousandPartsStayInAThousandChildren)
{
    std::string text = "Content-Type: multipart/mixed; boundary=b\n\n";
    const size_t parts = 100000;
    for (size_t i = 0; i < parts; ++i)
        text += "--b\nContent-Type: application/x-empty\n\n\n";
    text += "--b--\n";
    CMimeMessage message;
    message.Parse(text);
    const auto *root = dynamic_cast<const CMimeMultipart *>(message.GetRoot().Get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetPartCount(), kMaxMultipartChildren);
    const std::string written = message.ToString();
    EXPECT_EQ(Count(written, "Content-Type: application/x-empty"), parts);
    CMimeMessage again;
    again.Parse(written);
    EXPECT_TRUE(again.ToString() == written);

    // Parts with nothing at all in them leave nothing to keep.
    std::string bare = "Content-Type: multipart/mixed; boundary=b\n\n";
    for (size_t i = 0; i < parts; ++i)
        bare += "--b\n";
    bare += "--b--\n";
    CMimeMessage empty;
    empty.Parse(bare);
    EXPECT_LE(TreeDepth(empty.GetRoot()), 2u);
}

size_t WidestContainer(const CMimeEntityPtr &part)
{
    size_t widest = 0;
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get())) {
        widest = multipart->GetPartCount();
        for (const auto &child : multipart->GetParts())
            widest = std::max(widest, WidestContainer(child));
    }
    return widest;
}

// Flattening nested containers must not pile their children into one list past the
// bound (every rule over that list would turn quadratic); none of the parts is lost.
TEST(AdversarialInput, FlatteningKeepsEveryContainerWithinTheBound)
{
    const size_t outer = 120, inner = 120;
    CMimeMessage message;
    message.Parse(NestedAttachmentLists(outer, inner));
    EXPECT_LE(WidestContainer(message.GetRoot()), kMaxMultipartChildren);
    const std::string written = message.ToString();
    EXPECT_EQ(Count(written, "Content-Disposition: attachment"), outer * inner);
    CMimeMessage again;
    again.Parse(written);
    EXPECT_TRUE(again.ToString() == written);
}

TEST(AdversarialInput, TwentyMegabyteAttachmentComesBackByteForByte)
{
    std::mt19937 random(99);
    std::string bytes(20 * 1024 * 1024, '\0');
    for (auto &b : bytes)
        b = static_cast<char>(random());
    std::string text = "Subject: big\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                       "see attached\n--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; "
                       "filename=big.bin\nContent-Transfer-Encoding: base64\n\n";
    Base64EncodeBytes(bytes.data(), bytes.size(), text);
    text += "\r\n--b--\r\n";
    CMimeMessage message;
    message.Parse(text);
    ASSERT_EQ(message.GetAttachmentCount(), 1u);
    TempFolder folder;
    message.GetAttachment(0)->SaveContentToFile(folder.File("big.bin"));
    EXPECT_TRUE(ReadBytes(folder.File("big.bin")) == bytes);
    EXPECT_EQ(message.GetSubject(), "big");
}

} // namespace
