// The delimited text reader: splitting of single lines, records over several lines,
// column names, the byte order mark, and the failures of a whole import.
#include "Quillora/gui/transfer/DelimitedText.h"

#include "Quillora/Shared/Utility/LastError.h"
#include "TransferTestSupport.h"

#include <gtest/gtest.h>

namespace {

using ImportAddresses::CCommaDelimitedTextFile;
using ImportAddresses::CRecord;
using ImportAddresses::CTabDelimitedTextFile;
using Fields = std::vector<std::string>;

TEST(SplitLine, Fields)
{
    struct Case {
        const char* line;
        bool tab;
        Fields fields;
    };
    const Case cases[] = {
        {"\"Smith, Anna\",,3", false, {"Smith, Anna", "", "3"}},
        {"\"say \"\"hi\"\" twice\"", false, {"say \"hi\" twice"}},
        {"", false, {}},
        {"a,", false, {"a"}},            // a separator at the end makes no empty field
        {",a", false, {"", "a"}},
        {"a,,b", false, {"a", "", "b"}},
        {"x\t", true, {"x"}},
        {"a,b\tc", true, {"a,b", "c"}},
        {"\"a\"x,b", false, {"a", "", "b"}},  // the character after the quote is the separator
        {"\"\"", false, {""}},
        {"\"a\"", false, {"a"}},
        {"caf\xc3\xa9,\xe2\x82\xac", false, {"caf\xc3\xa9", "\xe2\x82\xac"}},
    };
    for (const Case& c : cases) {
        Fields fields{"stale"};
        CTabDelimitedTextFile tab;
        CCommaDelimitedTextFile comma;
        ImportAddresses::ITextFile& reader = c.tab ? static_cast<ImportAddresses::ITextFile&>(tab) : comma;
        EXPECT_TRUE(reader.SplitLine(c.line, fields)) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
    Fields fields;
    CCommaDelimitedTextFile comma;
    EXPECT_FALSE(comma.SplitLine("a,\"open", fields));
    EXPECT_EQ(GetLastErrorText(), "Need next line");
    EXPECT_FALSE(comma.SplitLine("\"ends with a pair\"\"", fields));
}

class TextImportTest : public ::testing::Test {
protected:
    bool Import(ImportAddresses::CTextFile& reader, const std::string& bytes, bool names)
    {
        WriteText(folder_ / "in.txt", bytes);
        reader.SetTarget(&target_);
        reader.SetFileName(folder_ / "in.txt");
        reader.SetFirstLineHasNames(names);
        return reader.Import();
    }
    CTransferFolder folder_;
    CKeepRecords target_;
};

TEST_F(TextImportTest, RecordsOverSeveralLinesAndColumnNames)
{
    CCommaDelimitedTextFile reader;
    ASSERT_TRUE(Import(reader,
                       "Email,,Name\r\n"
                       "a@x.org,\"two\r\nlines\",Anna,extra,more\r\n"
                       "b@x.org,\"three\n\n\"\"lines\"\"\",\"open\n\",x\n"
                       "c@x.org",
                       true));
    ASSERT_EQ(target_.records.size(), 3u);
    EXPECT_EQ(target_.records[0], (CRecord{{"Email", "a@x.org"},
                                           {"Column 2", "two\nlines"},
                                           {"Name", "Anna"},
                                           {"Column 4", "extra"},
                                           {"Column 5", "more"}}));
    EXPECT_EQ(target_.records[1],
              (CRecord{{"Email", "b@x.org"}, {"Column 2", "three\n\n\"lines\""}, {"Name", "open\n"}, {"Column 4", "x"}}));
    EXPECT_EQ(target_.records[2], (CRecord{{"Email", "c@x.org"}}));

    // A second pass reads the file from its start again.
    target_.records.clear();
    ASSERT_TRUE(reader.Import());
    EXPECT_EQ(target_.records.size(), 3u);
}

TEST_F(TextImportTest, RepeatedNamesKeepTheLastColumnAndMissingNamesAreNumbered)
{
    CTabDelimitedTextFile reader;
    ASSERT_TRUE(Import(reader, "Name\tEmail\tName\n1\t2\t3\n", true));
    ASSERT_EQ(target_.records.size(), 1u);
    EXPECT_EQ(target_.records[0], (CRecord{{"Name", "3"}, {"Email", "2"}}));

    target_.records.clear();
    CTabDelimitedTextFile unnamed;
    ASSERT_TRUE(Import(unnamed, "a\tb\n\nc\n", false));
    ASSERT_EQ(target_.records.size(), 3u);
    EXPECT_EQ(target_.records[0], (CRecord{{"Column 1", "a"}, {"Column 2", "b"}}));
    EXPECT_TRUE(target_.records[1].empty());
}

TEST_F(TextImportTest, AByteOrderMarkAtTheStartIsSkipped)
{
    CCommaDelimitedTextFile reader;
    ASSERT_TRUE(Import(reader, "\xEF\xBB\xBF" "Email,Name\n\xEF\xBB\xBFx,y\n", true));
    ASSERT_EQ(target_.records.size(), 1u);
    // Only the first bytes of the file are a mark; later ones are text.
    EXPECT_EQ(target_.records[0], (CRecord{{"Email", "\xEF\xBB\xBFx"}, {"Name", "y"}}));
}

TEST_F(TextImportTest, AnOpenQuoteAtTheEndIsAnErrorNamingItsLine)
{
    CCommaDelimitedTextFile reader;
    EXPECT_FALSE(Import(reader, "a,b\nc,d\ne,\"never\nclosed\n", false));
    EXPECT_EQ(GetLastErrorText(), "The quoted field that begins on line 3 is not closed before the end of the file.");
    ASSERT_EQ(target_.records.size(), 2u);  // the records before it were handed on
    EXPECT_EQ(target_.records[1].at("Column 2"), "d");

    // A field that closes and a later one on its last line that opens again.
    target_.records.clear();
    EXPECT_FALSE(Import(reader, "\"a\nb\",\"c\n", false));
    EXPECT_EQ(GetLastErrorText(), "The quoted field that begins on line 2 is not closed before the end of the file.");
    EXPECT_TRUE(target_.records.empty());
}

TEST_F(TextImportTest, FailuresOfTheWholeImport)
{
    CCommaDelimitedTextFile reader;
    EXPECT_FALSE(reader.Import());
    EXPECT_EQ(GetLastErrorText(), "Import target is not set.");

    reader.SetTarget(&target_);
    reader.SetFileName(folder_ / "missing.txt");
    EXPECT_FALSE(reader.Import());
    EXPECT_NE(GetLastErrorText().find("missing.txt"), std::string::npos);

    // A header that does not end on its line.
    EXPECT_FALSE(Import(reader, "\"Email\nName\"\n", true));
    EXPECT_EQ(GetLastErrorText(), "Need next line");

    // Names on and an empty file: success without records.
    EXPECT_TRUE(Import(reader, "", true));
    EXPECT_TRUE(target_.records.empty());
}

}  // namespace
