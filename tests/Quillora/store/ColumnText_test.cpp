// Texts longer than a text column, in the tables where people's names and words are
// kept: each is stored cut at the end of the last whole character that fits (never inside
// a two-, three- or four-byte character), read back so from a fresh open of the file, and
// the setter says it was cut. A text that fits is stored whole.
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/RuleLists.h"

#include "StoreTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// count copies of one character after a lead-in.
std::string Repeat(const std::string& leadIn, const std::string& character, int count)
{
    std::string text = leadIn;
    for (int i = 0; i < count; ++i)
        text += character;
    return text;
}

struct ColumnCase {
    const char* what;
    size_t width;
    // Whether the setter answers if the column holds the whole text.
    bool answers;
    // Writes the text into a fresh table in folder; answers what the setter answered
    // (true where it answers nothing).
    std::function<bool(const CTestFolder& folder, const std::string& text)> write;
    // Reads it back through a table opened anew.
    std::function<std::string(const CTestFolder& folder)> read;
};

std::vector<ColumnCase> Columns()
{
    return {
        {"prospect's first name", 30, true,
         [](const CTestFolder& folder, const std::string& text) {
             CMembers members(folder / "1.MBR", false);
             CMember member = members.GetAt(members.Add("ann@example.com", ""));
             return member.SetFirstName(text);
         },
         [](const CTestFolder& folder) { return CMembers(folder / "1.MBR", false).GetAt(0).GetFirstName(); }},
        {"prospect's notes", 512, true,
         [](const CTestFolder& folder, const std::string& text) {
             CMembers members(folder / "1.MBR", false);
             return members.GetAt(members.Add("ann@example.com", "")).SetNotes(text);
         },
         [](const CTestFolder& folder) { return CMembers(folder / "1.MBR", false).GetAt(0).GetNotes(); }},
        {"custom-field name (one row of 64 names)", 64, false,
         [](const CTestFolder& folder, const std::string& text) {
             CMemberCustomFields names(folder / "1.MCF", false);
             names.SetFieldName(7, text);
             return true;
         },
         [](const CTestFolder& folder) { return CMemberCustomFields(folder / "1.MCF", false).GetFieldName(7); }},
        {"rule word", 512, false,
         [](const CTestFolder& folder, const std::string& text) {
             CRuleWords words(folder / ".1.suw", false);
             words.GetAt(words.Add()).SetText(text);
             return true;
         },
         [](const CTestFolder& folder) { return CRuleWords(folder / ".1.suw", false).GetAt(0).GetText(); }},
        {"follow-up name", 64, false,
         [](const CTestFolder& folder, const std::string& text) {
             CFollowUps followUps(folder / "1.FLU", false);
             followUps.GetAt(followUps.Add()).SetName(text);
             return true;
         },
         [](const CTestFolder& folder) { return CFollowUps(folder / "1.FLU", false).GetAt(0).GetName(); }},
    };
}

TEST(ColumnText, ATextLongerThanItsColumnKeepsItsWholeCharacters)
{
    const struct {
        const char* what;
        std::string character;
    } characters[] = {
        {"two bytes", "\xC3\xB6"},             // ö
        {"three bytes", "\xE5\xB1\xB1"},        // a CJK character
        {"four bytes", "\xF0\x9F\x98\x80"},     // an emoji
    };
    for (const ColumnCase& column : Columns()) {
        for (const auto& character : characters) {
            // Each lead-in of 0 to 3 letters puts the column's end at another byte of a character.
            for (int leadIn = 0; leadIn < 4; ++leadIn) {
                SCOPED_TRACE(std::string(column.what) + ", " + character.what + ", lead-in " + std::to_string(leadIn));
                const std::string letters(static_cast<size_t>(leadIn), 'a');
                const int fitting = static_cast<int>((column.width - letters.size()) / character.character.size());
                CTestFolder folder;
                const bool whole = column.write(folder, Repeat(letters, character.character, fitting + 3));
                const std::string stored = column.read(folder);
                EXPECT_EQ(stored, Repeat(letters, character.character, fitting));
                EXPECT_LE(stored.size(), column.width);
                if (column.answers) {
                    EXPECT_FALSE(whole);
                }
            }
        }
        // A text that fills the column exactly is stored whole.
        SCOPED_TRACE(column.what);
        CTestFolder folder;
        const std::string full = Repeat(std::string(column.width % 2, 'a'), "\xC3\xB6", static_cast<int>(column.width / 2));
        ASSERT_EQ(full.size(), column.width);
        EXPECT_TRUE(column.write(folder, full));
        EXPECT_EQ(column.read(folder), full);
    }
}

TEST(ColumnText, AProspectAddedWithALongFullNameKeepsWholeLetters)
{
    CTestFolder folder;
    CMembers members(folder / "1.MBR", false);
    // "a" and twenty-one "ö" (43 bytes) and "Kühn": the first name is cut to "a" and
    // fourteen "ö" (29 bytes), since the fifteenth would end past the 30th byte.
    const std::string first = Repeat("a", "\xC3\xB6", 21);
    const int record = members.Add("kuehn@example.com", first + " K\xC3\xBChn");
    CMember member = members.GetAt(record);
    EXPECT_EQ(member.GetFirstName(), Repeat("a", "\xC3\xB6", 14));
    EXPECT_EQ(member.GetLastName(), "K\xC3\xBChn");
    EXPECT_EQ(member.GetFullName(), Repeat("a", "\xC3\xB6", 14) + " K\xC3\xBChn");
}

}  // namespace
