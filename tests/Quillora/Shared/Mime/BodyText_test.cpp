// Part bodies that refer to a loaded text: every change gives the body a string of its
// own and lets the loaded text go, also when the change takes its text from the body.
#include "Quillora/Shared/Mime/BodyText.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(BodyText, ChangesCopyAReferredBodyAndLetTheTextGo)
{
    struct Case
    {
        const char *name;
        // Changes a body that refers to "0123456789" in the loaded text.
        std::function<void(BodyText &)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"assign new text", [](BodyText &b) { b.Assign(std::string_view("new")); }, "new"},
        {"assign a piece of itself", [](BodyText &b) { b.Assign(b.View().substr(2, 3)); }, "234"},
        {"assign a moved string", [](BodyText &b) { b.Assign(std::string("moved")); }, "moved"},
        {"append", [](BodyText &b) { b.Append("!"); }, "0123456789!"},
        {"append itself", [](BodyText &b) { b.Append(b.View()); }, "01234567890123456789"},
        {"prepend a piece of itself", [](BodyText &b) { b.Prepend(b.View().substr(8)); }, "890123456789"},
    };
    for (const auto &c : cases) {
        SharedMessageText loaded = std::make_shared<const std::string>("head 0123456789 tail");
        BodyText body;
        body.Refer(loaded, std::string_view(*loaded).substr(5, 10));
        EXPECT_EQ(body.View(), "0123456789") << c.name;
        EXPECT_EQ(body.View().data(), loaded->data() + 5) << c.name << ": refers, not copied";
        const std::weak_ptr<const std::string> watch = loaded;
        loaded.reset();
        EXPECT_FALSE(watch.expired()) << c.name << ": the body keeps the text alive";
        c.change(body);
        EXPECT_EQ(body.View(), c.expected) << c.name;
        EXPECT_TRUE(watch.expired()) << c.name << ": a changed body lets the text go";
        // An owned body takes the same changes, itself as their source included.
        body.Append(body.View().substr(0, 1));
        EXPECT_EQ(body.View(), c.expected + c.expected.substr(0, 1)) << c.name;
    }
}

TEST(BodyText, OnlyPiecesOfTheScopedTextAreFound)
{
    const SharedMessageText loaded = std::make_shared<const std::string>("0123456789");
    const std::string elsewhere = "0123456789";
    const std::string_view text = *loaded;
    EXPECT_EQ(MessageTextScope::SourceOf(text), nullptr) << "no scope";
    {
        MessageTextScope scope(loaded);
        EXPECT_EQ(MessageTextScope::SourceOf(text), &loaded);
        EXPECT_EQ(MessageTextScope::SourceOf(text.substr(3, 4)), &loaded);
        EXPECT_EQ(MessageTextScope::SourceOf(text.substr(10)), &loaded) << "empty at the end";
        EXPECT_EQ(MessageTextScope::SourceOf(std::string_view(text.data() + 5, 6)), nullptr) << "runs past the end";
        EXPECT_EQ(MessageTextScope::SourceOf(elsewhere), nullptr);
        {
            const SharedMessageText inner = std::make_shared<const std::string>(elsewhere);
            MessageTextScope nested(inner);
            EXPECT_EQ(MessageTextScope::SourceOf(*inner), &inner);
        }
        EXPECT_EQ(MessageTextScope::SourceOf(text), &loaded) << "the outer scope is back";
    }
    EXPECT_EQ(MessageTextScope::SourceOf(text), nullptr);
}

} // namespace
