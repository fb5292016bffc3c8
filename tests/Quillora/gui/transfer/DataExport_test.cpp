// Comma-delimited export: quoting of values, missing columns, line ends, an empty source,
// and write failures.
#include "Quillora/gui/transfer/DataExport.h"

#include "Quillora/Shared/Utility/LastError.h"
#include "TransferTestSupport.h"

#include <gtest/gtest.h>

namespace {

using DataExport::CRecord;

TEST(DataExport, ValuesAreQuotedWhereTheyMustBe)
{
    struct Case {
        const char* value;
        const char* written;
    };
    // A comma, quote, LF or CR makes the value enclosed, and inner quotes are doubled: 6" tall has
    // one quote and is written with four. A CR LF inside becomes LF, while a lone CR stays. Tabs
    // and non-ASCII bytes need no quotes.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\", then", "\"say \"\"hi\"\", then\""},
        // A quote alone is enclosed as well, so that a value starting with one reads back.
        {"6\" tall", "\"6\"\" tall\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\nlines\""},
        {"lone\rcr", "\"lone\rcr\""},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"tab\there", "tab\there"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataExport::FormatCommaDelimitedValue(c.value), c.written) << c.value;
}

TEST(DataExport, LinesOfTheSourceInColumnOrder)
{
    CTransferFolder folder;
    const std::string path = folder / "out.csv";
    // The second record lacks Email and Name, so two empty values hold their places before "only
    // notes"; Other is not among the columns and is dropped.
    CVectorSource source({"Email", "Name", "Notes"},
                         {{{"Email", "a@x.org"}, {"Name", "Anna"}, {"Notes", "one, two"}},
                          {{"Notes", "only notes"}, {"Other", "ignored"}}});
    DataExport::CFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    DataExport::CCommaDelimitedFilter filter;
    filter.SetWriter(&writer);
    ASSERT_TRUE(DataExport::Export(source, filter));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(ReadText(path), "a@x.org,Anna,\"one, two\"\r\n,,only notes\r\n");

    CVectorSource empty({"Email"}, {});
    DataExport::CFileWriter emptyWriter;
    // Opening the path again empties it of the two lines above; a source without records is a
    // success that adds nothing, not even column names.
    ASSERT_TRUE(emptyWriter.Open(path));
    ASSERT_TRUE(DataExport::Export(empty, filter));
    ASSERT_TRUE(emptyWriter.Close());
    EXPECT_EQ(ReadText(path), "");
}

TEST(DataExport, Failures)
{
    DataExport::CCommaDelimitedFilter filter;
    EXPECT_FALSE(filter.WriteRecord({"a"}, {}));
    EXPECT_NE(GetLastErrorText().find("DataExport(74)"), std::string::npos);

    DataExport::CFileWriter writer;
    // A failed Open must leave the writer usable, since the same object opens the next path.
    EXPECT_FALSE(writer.Open("/nonexistent-folder/out.csv"));
    EXPECT_NE(GetLastErrorText().find("/nonexistent-folder/out.csv"), std::string::npos);

    // A full disk: the failure reaches the caller, at the latest when the file is closed.
    ASSERT_TRUE(writer.Open("/dev/full"));
    filter.SetWriter(&writer);
    CVectorSource source({"v"}, {{{"v", "x"}}});
    // One short line may still be buffered when Export returns, so its success proves nothing
    // until Close has succeeded too; that is why the two results are checked together.
    const bool exported = DataExport::Export(source, filter);
    const bool closed = writer.Close();
    EXPECT_FALSE(exported && closed);
    EXPECT_NE(GetLastErrorText().find("/dev/full"), std::string::npos);
}

}  // namespace
