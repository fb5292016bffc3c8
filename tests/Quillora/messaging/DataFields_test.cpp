// The data-field engine: substitution, nested values, forms, the stack, literal values
// from received mail, the caps on growth, and the table's belonging to its thread.
#include "Quillora/messaging/DataFields.h"

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/Message.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The field table and its stack belong to the thread and outlive a test, so the fixture empties
// them on both sides; without that, a value set by one test would be substituted in the next.
class DataFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearDataFields(); }
    void TearDown() override
    {
        // Popping comes before clearing: each pop puts a saved table back, and ClearDataFields
        // empties just the current one. The loop asks for the depth because a pop at depth 0
        // throws. Normally it has nothing to do; it matters when a test ends early between a push
        // and its pop.
        while (GetDataFieldStackDepth() > 0)
            PopDataFields();
        ClearDataFields();
    }

    static std::string Expanded(std::string text, bool html = false)
    {
        ExpandDataFields(&text, html);
        return text;
    }
};

TEST_F(DataFieldsTest, SubstitutionCases)
{
    SetDataField("Name", "Ann Lee", false);
    SetDataField("Greeting", "Hello $(First)", false);
    SetDataField("First", "Ann", false);
    // Names match in any case, and a "Sender-" prefix leads to the same value as the bare name. An
    // unknown name gives an empty text, while an opening without a close is left as it stands. In
    // "$(Na$(me)) rest" the name runs from the first "$(" to the first ")", so the unknown
    // "Na$(me" vanishes and ") rest" is left.
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"Dear $(Name),", "Dear Ann Lee,"},
        {"Dear $(name),", "Dear Ann Lee,"},
        {"Dear $(Sender-Name),", "Dear Ann Lee,"},
        {"a $(Unknown) b", "a  b"},
        {"open $(Name and no close", "open $(Name and no close"},
        {"$(Greeting)!", "Hello Ann!"},
        {"$(Na$(me)) rest", ") rest"},
        {") before $(Name)", ") before Ann Lee"},
        {"$(Name)$(Name)", "Ann LeeAnn Lee"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Expanded(c.text), c.expected);
    }
    EXPECT_EQ(GetDataField("Sender-Name"), "Ann Lee");
    EXPECT_EQ(GetDataField("nothing"), "");
}

TEST_F(DataFieldsTest, ContainsDataFieldNeedsTheCloseAfterTheOpen)
{
    EXPECT_TRUE(ContainsDataField("x $(A) y"));
    // The first ")" of the text stands ahead of "$(", and that alone makes the answer false,
    // although a complete placeholder follows. Substitution differs here: SubstitutionCases has ")
    // before $(Name)" filled in.
    EXPECT_FALSE(ContainsDataField(") then $(A)"));
    EXPECT_FALSE(ContainsDataField("$(A"));
    EXPECT_FALSE(ContainsDataField("plain"));
    EXPECT_EQ(MakeDataFieldPlaceholder("To-Name"), "$(To-Name)");
}

TEST_F(DataFieldsTest, InsertedTextIsNotScannedAgain)
{
    SetDataField("A", "$(", false);
    SetDataField("B", "x", false);
    // "$(A)" turns into "$(", and the scan goes on behind the inserted text at "B)". The "$(B)"
    // that now stands in the result was put together from both and is not a placeholder; the later
    // one from the input becomes "x".
    EXPECT_EQ(Expanded("$(A)B) $(B)"), "$(B) x");
}

TEST_F(DataFieldsTest, ASelfReferenceGrowsTenPassesThenStaysLiteral)
{
    // Each pass takes the value as it stands after the pass before, so it doubles.
    SetDataField("Loop", "a$(Loop)", false);
    // The value starts with one "a", and ten doublings give 2^10 = 1024. The reference left at its
    // end goes into the text with it and is not looked up again.
    EXPECT_EQ(Expanded("$(Loop)"), std::string(1024, 'a') + "$(Loop)");
}

TEST_F(DataFieldsTest, FormsFollowTheTarget)
{
    SetDataField("Plain", "a < b", false);
    SetDataField("Html", "<b>bold</b> &amp; more", true);
    // The last argument says which form the target has: a plain value is escaped on its way into
    // HTML, and an HTML value loses its tags and entities on its way into plain text.
    EXPECT_EQ(Expanded("<p>$(Plain)</p>", true), "<p>a &lt; b</p>");
    EXPECT_EQ(Expanded("Subject: $(Html)"), "Subject: bold & more");
    // A plain value inserted into another value is converted first, whatever the order
    // of the names.
    SetDataField("AOuter", "<i>$(ZInner)</i>", true);
    // ZInner sorts after AOuter. If each value were converted just when its name came up, the raw
    // "x < y" would already be inside the HTML of AOuter.
    SetDataField("ZInner", "x < y", false);
    EXPECT_EQ(Expanded("$(AOuter)", true), "<i>x &lt; y</i>");
}

TEST_F(DataFieldsTest, TheTableIsTheSameAfterExpansionAlsoWhenItThrows)
{
    SetDataField("Html", "<b>x</b>", true);
    // Expansion into plain text needs the value without tags, yet the table must still hold the
    // HTML form afterwards, or a later HTML target would lose its markup.
    EXPECT_EQ(Expanded("$(Html)"), "x");
    EXPECT_EQ(GetDataField("Html"), "<b>x</b>");
    EXPECT_TRUE(IsDataFieldHtml("Html"));
    EXPECT_EQ(GetDataFieldStackDepth(), 0u);

    CMessage message;
    message.Parse("Subject: $(Html)\n\nBody\n");
    // The exception starts in the callback, after the expansion of the first text has finished.
    // Table and stack must be back in place by then, as nothing after the throw could restore
    // them.
    EXPECT_THROW(message.TransformText([](std::string &text, bool isHtml) {
        ExpandDataFields(&text, isHtml);
        throw CVekException("stop");
    }),
                 CVekException);
    EXPECT_EQ(GetDataFieldStackDepth(), 0u);
    EXPECT_EQ(GetDataField("Html"), "<b>x</b>");
}

TEST_F(DataFieldsTest, StackAndClear)
{
    SetDataField("A", "1", false);
    PushDataFields();
    SetDataField("A", "2", false);
    // Clearing works on the current table alone: the depth stays 1, and the pop brings back the
    // "1" that was saved by the push.
    ClearDataFields();
    EXPECT_EQ(GetDataField("A"), "");
    EXPECT_EQ(GetDataFieldStackDepth(), 1u);
    PopDataFields();
    EXPECT_EQ(GetDataField("A"), "1");
    try {
        PopDataFields();
        FAIL();
    } catch (const CVekException &e) {
        // rfind with position 0 can match at the start only, so this compares the beginning of the
        // message and leaves the rest open.
        EXPECT_EQ(e.GetMessage().rfind("prepmsg(373) : An internal error has occurred.", 0), 0u) << e.GetMessage();
    }
    EXPECT_THROW(SubstituteDataFields(nullptr), CVekException);
    EXPECT_THROW(ExpandDataFields(nullptr, false), CVekException);
    EXPECT_THROW(ExpandMessageDataFields(nullptr), CVekException);
}

TEST_F(DataFieldsTest, ValuesFromReceivedMailAreInsertedLiterally)
{
    SetDataField("Secret", "user data", false);
    // The value names another field and itself. Neither may be looked up, or a sender could pull
    // the user's own data into a reply.
    SetLiteralDataField("Original-Subject", "$(Secret) and $(Original-Subject)", false);
    SetDataField("Reply", "Re: $(Original-Subject)", false);
    EXPECT_EQ(Expanded("$(Original-Subject)"), "$(Secret) and $(Original-Subject)");
    // Reply is an ordinary value, so its placeholder is filled; the text that arrives through it
    // stays literal even one level down.
    EXPECT_EQ(Expanded("$(Reply)"), "Re: $(Secret) and $(Original-Subject)");
    // Control bytes in mail survive the protection unchanged.
    SetLiteralDataField("Name", std::string("a\x01s$\x01\x01(b)"), false);
    EXPECT_EQ(Expanded("[$(Name)]"), std::string("[a\x01s$\x01\x01(b)]"));
}

// (bench_messaging times these cases; a unit test only bounds what they produce.)
TEST_F(DataFieldsTest, HostileValuesGiveBoundedOutput)
{
    const std::string six = "$(Name)$(Name)$(Name)$(Name)$(Name)$(Name)";
    struct Case
    {
        const char *name;
        bool literal;
        size_t maxLength;
    };
    // The literal row must come out unexpanded: 6 placeholders of 7 bytes are 42, plus the two
    // brackets. In the other row each pass would square the count: 6, 36, 1296, then 1,679,616
    // placeholders or about 11.8 million bytes. One more pass would mean trillions, so growth has
    // to stop before the tenth.
    const Case cases[] = {
        {"a sender's name of six placeholders", true, six.size() + 2},
        {"the user's own six-fold self reference", false, 16u << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearDataFields();
        if (c.literal)
            SetLiteralDataField("Name", six, false);
        else
            SetDataField("Name", six, false);
        const std::string out = Expanded("[$(Name)]");
        EXPECT_LE(out.size(), c.maxLength);
        EXPECT_EQ(out.front(), '[');
    }
    // One substitution writes at most 32 MiB; the rest of the text stays as it was.
    ClearDataFields();
    SetLiteralDataField("Big", std::string(1u << 20, 'x'), false);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "$(Big)";
    SubstituteDataFields(&text);
    // The forty values would need 40 MiB. Placeholders that no longer fit stay in the text at 6
    // bytes each, which is what the 40 * 6 allows on top of the cap.
    EXPECT_LE(text.size(), kSubstitutionOutputCap + 40 * 6);
    EXPECT_NE(text.find("$(Big)"), std::string::npos);
}

TEST_F(DataFieldsTest, EachThreadHasItsOwnTableAndStack)
{
    SetDataField("Who", "worker", false);
    PushDataFields();
    // Start values that the thread cannot produce itself: if it failed to write its results, the
    // checks below would fail instead of passing by chance.
    std::string seenByOther = "unset";
    size_t otherDepth = 99;
    std::thread other([&] {
        seenByOther = GetDataField("Who");
        otherDepth = GetDataFieldStackDepth();
        SetDataField("Who", "window", false);
    });
    // The join must come before the checks, since the thread writes both captured variables
    // without a lock.
    other.join();
    EXPECT_EQ(seenByOther, "");
    EXPECT_EQ(otherDepth, 0u);
    // The value is still there after the push, so a push keeps the current contents for further
    // use instead of starting with an empty table.
    EXPECT_EQ(GetDataField("Who"), "worker");
    PopDataFields();
}

TEST_F(DataFieldsTest, WholeMessageExpansion)
{
    SetDataField("Name", "Ann", false);
    CMessage message;
    message.Parse("From: me@example.com\nSubject: For $(Name)\n\nPlain $(Name)\n");
    // Setting an HTML body also derives a plain text from it, with the placeholder still inside.
    // Both versions have to be expanded, hence the check of GetPlainText at the end.
    message.SetBody("<p>Hi $(name) &amp; co</p>", true);
    ExpandMessageDataFields(&message);
    EXPECT_EQ(message.GetSubject(), "For Ann");
    EXPECT_EQ(message.GetBody(), "<p>Hi Ann &amp; co</p>");
    EXPECT_NE(message.GetPlainText().find("Hi Ann"), std::string::npos);
}

} // namespace
