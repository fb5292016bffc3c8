// Message templates: loading, saving, deleting, the read-only refusal, and a reader that
// never meets a partial file while another thread saves.
#include "Quillora/messaging/MessageTemplate.h"

#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// Gives the message of a CVekException, or an empty text if the action returns normally, so
// comparing with a non-empty text also fails when nothing was thrown. An exception of another type
// passes through to the test framework.
std::string ThrownText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CVekException &e) {
        return e.GetMessage();
    }
    return "";
}

TEST(MessageTemplate, MissingFileGivesAnEmptyMessageThatSaveCreates)
{
    TempFolder folder;
    const std::string path = folder.File(".1.fum");
    CMessageTemplate message(path, false);
    EXPECT_EQ(message.GetPath(), path);
    EXPECT_EQ(message.GetBody(), "");
    message.SetSubject("Welcome");
    message.SetBody("Hello", false);
    EXPECT_TRUE(message.Save());
    // A second object on the same path has to get its values from the file; asking the first one
    // would just show what is in memory.
    CMessageTemplate again(path, false);
    EXPECT_EQ(again.GetSubject(), "Welcome");
    EXPECT_EQ(again.GetBody(), "Hello");
    again.Delete();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_NO_THROW(again.Delete()); // already gone
}

TEST(MessageTemplate, ReadOnlyLoadsButNeverWritesOrDeletes)
{
    TempFolder folder;
    const std::string path = folder.File(".2.fum");
    WriteBytes(path, "Subject: Stored\r\n\r\nText\r\n");
    CMessageTemplate message(path, true);
    EXPECT_EQ(message.GetSubject(), "Stored");
    // Read-only concerns the file, not the object: setters work, and the refusal comes from Save
    // and Delete.
    message.SetSubject("Changed");
    EXPECT_EQ(ThrownText([&] { message.Save(); }), "Internal error: Attempt to save readonly CMessageTemplate instance.");
    EXPECT_EQ(ThrownText([&] { message.Delete(); }), "Internal error: Attempt to delete readonly message template.");
    EXPECT_EQ(ReadBytes(path), "Subject: Stored\r\n\r\nText\r\n");
    // Copying into the base class takes the message as it stands in memory, with the changed
    // subject and not the stored one.
    const CMessage copy(message);
    EXPECT_EQ(copy.GetSubject(), "Changed");
}

TEST(MessageTemplate, AReaderNeverSeesAPartialFileWhileAnotherThreadSaves)
{
    TempFolder folder;
    const std::string path = folder.File(".3.fum");
    const std::string bodyA(60000, 'a');
    // The two bodies differ in length as well as in letters, so a short file, a leftover tail or a
    // mixture of two saves all fail the comparison.
    const std::string bodyB(45000, 'b');
    {
        CMessageTemplate first(path, false);
        first.SetSubject("A");
        first.SetBody(bodyA, false);
        // The file must exist before the reader starts, because a missing one loads as an empty
        // message and would be counted as bad.
        ASSERT_TRUE(first.Save());
    }
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 40; ++i) {
            CMessageTemplate message(path, false);
            // The file starts as A, so the first round (i = 0) writes B and each later one
            // switches again; no save repeats the content it replaces.
            const bool useA = i % 2 == 1;
            message.SetSubject(useA ? "A" : "B");
            message.SetBody(useA ? bodyA : bodyB, false);
            message.Save();
        }
        done = true;
    });
    int reads = 0, bad = 0;
    // Reading goes on until the writer is done, and for at least 40 rounds, so a writer that
    // finishes early still leaves something to check.
    while (!done || reads < 40) {
        CMessageTemplate reader(path, true);
        const std::string subject = reader.GetSubject();
        const std::string body = reader.GetBody();
        // Subject and body must come from the same save: "A" with the body of B is as bad as a cut
        // body. Failures are counted and reported once, after the join.
        if (!((subject == "A" && body == bodyA) || (subject == "B" && body == bodyB)))
            ++bad;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
}

} // namespace
