// The prospect import over files that Python's csv module writes (comma and tab, fields
// holding separators, quotes and line breaks): the columns the first pass lists, the
// prospects the second pass appends under each mapping, the refusals before anything is
// imported, and the column-mapping model between the builder and its dialog.
#include "Quillora/gui/transfer/ColumnMapping.h"
#include "Quillora/gui/transfer/ImportBuilder.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/Members.h"
#include "TransferTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>

namespace {

using namespace ImportAddresses;

struct Prospect {
    Prospect(std::string e, std::string f, std::string m, std::string l, bool off = false, std::string c0 = {},
             std::string c5 = {})
        : email(std::move(e)), first(std::move(f)), middle(std::move(m)), last(std::move(l)), inactive(off),
          custom0(std::move(c0)), custom5(std::move(c5))
    {
    }
    std::string email, first, middle, last;
    bool inactive;
    std::string custom0, custom5;
    bool operator==(const Prospect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Prospect& p)
{
    return out << "{" << p.email << "|" << p.first << "|" << p.middle << "|" << p.last << "|"
               << (p.inactive ? "inactive" : "active") << "|" << p.custom0 << "|" << p.custom5 << "}";
}

const char* const kDelimiters[] = {"comma", "tab"};

// One autoresponder's prospect and custom-field tables in a fresh folder, a file written
// by Python, and the builder over them.
class ImportTest : public ::testing::Test {
protected:
    void Write(const std::vector<CsvRow>& rows, const std::string& delimiter, bool header = true)
    {
        m_delimiter = delimiter;
        m_path = m_folder / (delimiter == "tab" ? "prospects.txt" : "prospects.csv");
        WriteCsvWithPython(m_path, rows, delimiter);
        if (delimiter == "tab")
            m_reader = std::make_unique<CTabDelimitedTextFile>();
        else
            m_reader = std::make_unique<CCommaDelimitedTextFile>();
        m_reader->SetFileName(m_path);
        m_reader->SetFirstLineHasNames(header);
    }

    void Initialize()
    {
        ASSERT_TRUE(m_builder.Initialize(m_reader.get(), &m_members, &m_customFields)) << GetLastErrorText();
    }

    std::vector<Prospect> Prospects()
    {
        std::vector<Prospect> prospects;
        for (int record = 0; record < m_members.GetCount(); ++record) {
            CMember member = m_members.GetAt(record);
            prospects.emplace_back(member.GetEmail(), member.GetFirstName(), member.GetMiddleName(),
                                 member.GetLastName(), member.IsInactive(), member.GetCustomFieldValue(0),
                                   member.GetCustomFieldValue(5));
        }
        return prospects;
    }

    CTransferFolder m_folder;
    CMembers m_members{m_folder / "1.MBR", false};
    CMemberCustomFields m_customFields{m_folder / "1.MCF", false};
    std::string m_delimiter, m_path;
    std::unique_ptr<CTextFile> m_reader;
    CImportBuilder m_builder;
};

TEST_F(ImportTest, FirstPassListsTheHeaderSortedThenTheGeneratedNamesOfWiderRows)
{
    for (const char* delimiter : kDelimiters) {
        SCOPED_TRACE(delimiter);
        Write({{"Name", "Email"}, {"Ann", "ann@x.org"}, {"Bob", "bob@x.org", "extra, with comma", "4th"}, {"Cy"}},
              delimiter);
        Initialize();
        EXPECT_EQ(m_builder.GetColumnNames(), (std::vector<std::string>{"Email", "Name", "Column 3", "Column 4"}));
    }

    // Without names every column is generated; a row of twelve fields after a row of two
    // adds its new names in byte order, so "Column 10" comes before "Column 3".
    CsvRow wide;
    for (int i = 1; i <= 12; ++i)
        wide.push_back("v" + std::to_string(i));
    Write({{"a", "b"}, wide, {"c"}}, "comma", false);
    Initialize();
    EXPECT_EQ(m_builder.GetColumnNames(),
              (std::vector<std::string>{"Column 1", "Column 2", "Column 10", "Column 11", "Column 12", "Column 3",
                                        "Column 4", "Column 5", "Column 6", "Column 7", "Column 8", "Column 9"}));

    struct Names : IImportView {
        void AddColumns(const std::vector<std::string>& names) override { shown = names; }
        std::vector<std::string> shown;
    } view;
    EXPECT_TRUE(m_builder.ShowColumns(view));
    EXPECT_EQ(view.shown, m_builder.GetColumnNames());
}

TEST_F(ImportTest, SecondPassAppendsOneProspectPerRecordWithTheMappedFields)
{
    const std::vector<CsvRow> rows = {
        {"Email", "Full Name", "Note", "Skip"},
        {"ann@x.org", "Ann Maria van Berg", "says \"hi\", then\nleaves", "x"},
        {"bob@x.org", "Bob", "tab\there", "y"},
        {"cy@x.org", "Cy Dee", "", ""},
    };
    for (const char* delimiter : kDelimiters) {
        SCOPED_TRACE(delimiter);
        m_members.RemoveAll();
        Write(rows, delimiter);
        Initialize();
        m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
        m_builder.SetColumnMapping("Full Name", IMPORT_FULL_NAME);
        m_builder.SetColumnMapping("Note", 5);
        m_builder.SetColumnMapping("Skip", IMPORT_IGNORE);
        const int64_t before = std::time(nullptr);
        ASSERT_TRUE(m_builder.Import()) << GetLastErrorText();
        EXPECT_EQ(Prospects(), (std::vector<Prospect>{
                                   {"ann@x.org", "Ann", "Maria", "van Berg", false, "", "says \"hi\", then\nleaves"},
                                   {"bob@x.org", "Bob", "", "", false, "", "tab\there"},
                                   {"cy@x.org", "Cy", "", "Dee", false, "", ""},
                               }));
        for (int record = 0; record < m_members.GetCount(); ++record) {
            // Follow-ups count from the import; the address is found through the index.
            EXPECT_GE(m_members.GetAt(record).GetLastFollowUpTime(), before);
            EXPECT_LE(m_members.GetAt(record).GetLastFollowUpTime(), std::time(nullptr));
        }
        EXPECT_EQ(m_members.FindByEmail("BOB@x.org"), 1);
    }
}

TEST_F(ImportTest, TwoColumnsFillingOneFieldKeepTheLaterNamesValue)
{
    struct Case {
        std::vector<std::pair<std::string, int>> mapping;
        Prospect expected;
    };
    // Columns: A "Ann", B "Bea Bell", C "Cat", D "Dee Di Do Du" (four words), E the address.
    const Case cases[] = {
        {{{"A", IMPORT_FIRST_NAME}, {"C", IMPORT_FIRST_NAME}}, {"e@x.org", "Cat", "", ""}},
        {{{"C", IMPORT_FIRST_NAME}, {"A", IMPORT_FIRST_NAME}}, {"e@x.org", "Cat", "", ""}},
        {{{"B", IMPORT_FULL_NAME}, {"C", IMPORT_FIRST_NAME}}, {"e@x.org", "Cat", "", "Bell"}},
        {{{"A", IMPORT_FIRST_NAME}, {"B", IMPORT_FULL_NAME}}, {"e@x.org", "Bea", "", "Bell"}},
        {{{"D", IMPORT_FULL_NAME}, {"A", IMPORT_LAST_NAME}}, {"e@x.org", "Dee", "Di", "Do Du"}},
        {{{"A", IMPORT_LAST_NAME}, {"C", IMPORT_LAST_NAME}}, {"e@x.org", "", "", "Cat"}},
        {{{"A", 0}, {"C", 0}}, {"e@x.org", "", "", "", false, "Cat"}},
        // The address too: of two address columns the later one is stored.
        {{{"A", IMPORT_EMAIL}}, {"e@x.org", "", "", ""}},
        // A code beyond the 64 custom values writes nothing.
        {{{"A", 64}, {"C", -9}}, {"e@x.org", "", "", ""}},
    };
    Write({{"A", "B", "C", "D", "E"}, {"Ann", "Bea Bell", "Cat", "Dee Di Do Du", "e@x.org"}}, "comma");
    for (const Case& c : cases) {
        m_members.RemoveAll();
        CImportBuilder builder;
        ASSERT_TRUE(builder.Initialize(m_reader.get(), &m_members, &m_customFields));
        builder.SetColumnMapping("E", IMPORT_EMAIL);
        std::string trace;
        for (const auto& [name, code] : c.mapping) {
            builder.SetColumnMapping(name, code);
            trace += name + "=" + std::to_string(code) + " ";
        }
        SCOPED_TRACE(trace);
        ASSERT_TRUE(builder.Import()) << GetLastErrorText();
        EXPECT_EQ(Prospects(), std::vector<Prospect>{c.expected});
    }
}

TEST_F(ImportTest, NothingIsImportedWithoutAColumnMappedToTheAddress)
{
    Write({{"Name", "Email"}, {"Ann", "ann@x.org"}}, "tab");
    Initialize();
    m_builder.SetColumnMapping("Name", IMPORT_FULL_NAME);
    EXPECT_FALSE(m_builder.Import());
    EXPECT_EQ(GetLastErrorText(),
              "Please select a column and map it to subscriber's email address using \"Map Column\" button .");
    // Mapped and then mapped away again is not mapped.
    m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
    m_builder.SetColumnMapping("Email", IMPORT_IGNORE);
    EXPECT_FALSE(m_builder.Import());
    EXPECT_EQ(m_members.GetCount(), 0);

    // A builder that was never initialised has no reader.
    CImportBuilder idle;
    idle.SetColumnMapping("Email", IMPORT_EMAIL);
    EXPECT_FALSE(idle.Import());
    EXPECT_EQ(GetLastErrorText(), "Import builder is not initialized.");
}

TEST_F(ImportTest, ImportAsInactiveMarksEveryProspectInactive)
{
    Write({{"Email"}, {"a@x.org"}, {"b@x.org"}}, "comma");
    Initialize();
    EXPECT_TRUE(m_builder.IsImportAsActive());
    m_builder.SetImportAsActive(false);
    m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
    ASSERT_TRUE(m_builder.Import());
    const std::vector<Prospect> prospects = Prospects();
    ASSERT_EQ(prospects.size(), 2u);
    for (const Prospect& p : prospects)
        EXPECT_TRUE(p.inactive) << p;

    // Initialize starts every import active again.
    Initialize();
    EXPECT_TRUE(m_builder.IsImportAsActive());
}

TEST_F(ImportTest, PassTwoAfterAFailureReadsTheWholeFileAgain)
{
    // The file breaks off inside a quoted field: the records before it are imported and
    // the pass fails. Mended, the next Import starts from the first record again.
    Write({{"Email"}, {"a@x.org"}, {"b@x.org"}}, "comma");
    Initialize();
    m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
    WriteText(m_path, ReadText(m_path) + "\"c@x.org\n");
    EXPECT_FALSE(m_builder.Import());
    EXPECT_EQ(m_members.GetCount(), 2);

    WriteText(m_path, "Email\r\na@x.org\r\nb@x.org\r\nc@x.org\r\n");
    ASSERT_TRUE(m_builder.Import()) << GetLastErrorText();
    std::vector<std::string> emails;
    for (const Prospect& p : Prospects())
        emails.push_back(p.email);
    EXPECT_EQ(emails, (std::vector<std::string>{"a@x.org", "b@x.org", "a@x.org", "b@x.org", "c@x.org"}));
}

// Only a row whose address mail can go to becomes a prospect (stored without the blanks
// around it); the others are counted and the first few named for the user.
TEST_F(ImportTest, RowsWithoutAMailableAddressAreSkippedCountedAndNamed)
{
    const std::string tooLong = std::string(64, 'l') + "@" + std::string(63, 'd') + ".org";  // 132 > 128
    // 59 bytes, then a two-byte character that the cut at 60 would split.
    const std::string wordy = "not an address " + std::string(44, 'w') + "\xC3\xA9t\xC3\xA9";
    Write({{"Name", "Email"},
           {"Ann", " a@x.org\t"},
           {"Nobody"},
           {"Long", tooLong},
           {"Carol", "carol.example.com"},
           {"Group", "undisclosed: victim@example.org;"},
           {"Prompt", kNewMemberEmail},
           {"Wordy", wordy},
           {"Bob", "bob@x.org"}},
          "comma");
    Initialize();
    m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
    m_builder.SetColumnMapping("Name", IMPORT_FIRST_NAME);
    struct Count : IImportProgress {
        void OnRecordImported() override { ++records; }
        int records = 0;
    } progress;
    m_builder.SetProgress(&progress);
    ASSERT_TRUE(m_builder.Import()) << GetLastErrorText();
    EXPECT_EQ(progress.records, 8);
    EXPECT_EQ(Prospects(), (std::vector<Prospect>{{"a@x.org", "Ann", "", ""}, {"bob@x.org", "Bob", "", ""}}));
    EXPECT_EQ(m_builder.GetSkippedCount(), 6);
    EXPECT_EQ(m_builder.GetSkippedAddresses(), (std::vector<std::string>{"", tooLong, "carol.example.com"}));
    EXPECT_EQ(m_builder.DescribeSkippedRows(),
              "6 rows of the file were not imported because their email addresses are missing, not valid or too "
              "long to be stored.\n\nThe first of them:\n(no address)\n\"" +
                  tooLong.substr(0, 60) + "...\"\n\"carol.example.com\"");

    // Each Import counts afresh; one row is told in the singular, cut at a character's start.
    Write({{"Email"}, {wordy}, {"c@x.org"}}, "comma");
    Initialize();
    m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
    ASSERT_TRUE(m_builder.Import());
    EXPECT_EQ(m_builder.GetSkippedCount(), 1);
    EXPECT_EQ(m_builder.DescribeSkippedRows(),
              "1 row of the file was not imported because its email address is missing, not valid or too long to "
              "be stored.\n\nThe address:\n\"" + wordy.substr(0, 59) + "...\"");
    Write({{"Email"}, {"d@x.org"}}, "comma");
    Initialize();
    m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
    ASSERT_TRUE(m_builder.Import());
    EXPECT_EQ(m_builder.GetSkippedCount(), 0);
    EXPECT_EQ(m_builder.DescribeSkippedRows(), "");
}

// A name longer than its column (30 bytes a part) is stored cut at the end of its last
// whole letter, whatever the letters' sizes; the prospects so shortened are counted, named
// for the user and in a warning of the event log. An export of them is valid UTF-8, and
// importing the export again gives the same prospects.
TEST_F(ImportTest, NamesLongerThanTheirColumnKeepWholeLettersAndAreSaid)
{
    const auto repeat = [](const std::string& character, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += character;
        return text;
    };
    const std::string oe = "\xC3\xB6";            // two bytes
    const std::string cjk = "\xE5\xB1\xB1";      // three
    const std::string smile = "\xF0\x9F\x98\x80";  // four
    const std::string kuehn = "K\xC3\xBChn";
    // "Given" sorts after "Full Name": it decides the first name.
    Write({{"Email", "Full Name", "Given"},
           {"kuehn@x.org", "X " + kuehn, "a" + repeat(oe, 21)},
           {"li@x.org", "Li " + repeat(cjk, 12), "Li"},
           {"jo@x.org", "a" + repeat(oe, 21) + " Smith", "Jo"},  // the long part is replaced
           {"em@x.org", "Em " + repeat(smile, 8) + " Ray", "Em"},
           {"ann@x.org", "Ann Lee", "Ann"}},
          "comma");
    Initialize();
    m_builder.SetColumnMapping("Email", IMPORT_EMAIL);
    m_builder.SetColumnMapping("Full Name", IMPORT_FULL_NAME);
    m_builder.SetColumnMapping("Given", IMPORT_FIRST_NAME);
    std::filesystem::remove(GetEventLogPath());
    ASSERT_TRUE(m_builder.Import()) << GetLastErrorText();
    const std::vector<Prospect> expected = {
        {"kuehn@x.org", "a" + repeat(oe, 14), "", kuehn},  // 29 bytes: a fifteenth would end at 31
        {"li@x.org", "Li", "", repeat(cjk, 10)},           // exactly 30
        {"jo@x.org", "Jo", "", "Smith"},
        {"em@x.org", "Em", repeat(smile, 7), "Ray"},       // 28
        {"ann@x.org", "Ann", "", "Lee"},
    };
    EXPECT_EQ(Prospects(), expected);
    EXPECT_EQ(m_builder.GetShortenedCount(), 3);
    EXPECT_EQ(m_builder.GetShortenedAddresses(), (std::vector<std::string>{"kuehn@x.org", "li@x.org", "em@x.org"}));
    const std::string limit =
        " (a first, middle or last name holds at most 30 bytes; a letter such as \"\xC3\xB6\" takes two)";
    EXPECT_EQ(m_builder.DescribeSkippedRows(), "The import stored 3 prospects' names shortened to fit" + limit +
                                                   ".\n\nThe first of them:\nkuehn@x.org\nli@x.org\nem@x.org");
    EXPECT_NE(ReadText(GetEventLogPath())
                  .find("The prospect import stored 3 prospects' names shortened to fit" + limit +
                        ": kuehn@x.org, li@x.org, em@x.org."),
              std::string::npos)
        << ReadText(GetEventLogPath());

    // The export, as the prospects page makes it, is read by Python's strict UTF-8 reader.
    std::vector<DataExport::CRecord> records;
    for (int record = 0; record < m_members.GetCount(); ++record) {
        CMember member = m_members.GetAt(record);
        records.push_back({{"Email", member.GetEmail()}, {"Name", member.GetFullName()}});
    }
    CVectorSource source({"Email", "Name"}, records);
    DataExport::CFileWriter writer;
    ASSERT_TRUE(writer.Open(m_folder / "export.csv"));
    DataExport::CCommaDelimitedFilter filter;
    filter.SetWriter(&writer);
    ASSERT_TRUE(DataExport::Export(source, filter));
    ASSERT_TRUE(writer.Close());
    const std::vector<CsvRow> exported = ReadCsvWithPython(m_folder / "export.csv", "comma");
    ASSERT_EQ(exported.size(), expected.size());
    EXPECT_EQ(exported[0], (CsvRow{"kuehn@x.org", "a" + repeat(oe, 14) + " " + kuehn}));
    EXPECT_EQ(exported[1], (CsvRow{"li@x.org", "Li " + repeat(cjk, 10)}));

    // Imported again, the export gives the same prospects, none of them shortened.
    m_members.RemoveAll();
    m_reader = std::make_unique<CCommaDelimitedTextFile>();
    m_reader->SetFileName(m_folder / "export.csv");
    m_reader->SetFirstLineHasNames(false);
    Initialize();
    m_builder.SetColumnMapping("Column 1", IMPORT_EMAIL);
    m_builder.SetColumnMapping("Column 2", IMPORT_FULL_NAME);
    ASSERT_TRUE(m_builder.Import()) << GetLastErrorText();
    EXPECT_EQ(Prospects(), expected);
    EXPECT_EQ(m_builder.GetShortenedCount(), 0);
    EXPECT_EQ(m_builder.DescribeSkippedRows(), "");
}

TEST_F(ImportTest, SelectingAndPreparingAColumn)
{
    Write({{"Name", "Email"}, {"Ann", "ann@x.org"}}, "comma");

    // Without custom-field names there is nothing to offer.
    CImportBuilder noFields;
    ASSERT_TRUE(noFields.Initialize(m_reader.get(), &m_members, nullptr));
    ASSERT_TRUE(noFields.SelectColumn(0));
    CColumnMappingBuilder model;
    EXPECT_FALSE(noFields.PrepareMapping(model));
    EXPECT_EQ(GetLastErrorText(), "Import builder is not initialized.");

    Initialize();
    for (int bad : {-1, 2}) {
        EXPECT_FALSE(m_builder.SelectColumn(bad));
        EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("ImportAddressesView", 213));
    }
    EXPECT_FALSE(m_builder.PrepareMapping(model));
    EXPECT_EQ(GetLastErrorText(), "No column selected.");

    m_customFields.SetFieldName(5, "Company");
    ASSERT_TRUE(m_builder.SelectColumn(1));
    EXPECT_EQ(m_builder.GetSelectedColumn(), "Name");
    m_builder.SetColumnMapping("Name", IMPORT_LAST_NAME);
    ASSERT_TRUE(m_builder.PrepareMapping(model));
    EXPECT_EQ(model.GetColumnName(), "Name");
    EXPECT_EQ(model.GetCode(), IMPORT_LAST_NAME);
    ASSERT_EQ(model.GetCustomFieldNames().size(), 64u);
    EXPECT_EQ(model.GetCustomFieldNames()[0], "Field0");
    EXPECT_EQ(model.GetCustomFieldNames()[5], "Company");
    EXPECT_EQ(model.GetCustomFieldNames()[63], "Field63");

    // The model changes nothing until it is applied; then the builder has its code.
    EXPECT_TRUE(model.SetEmail());
    EXPECT_EQ(m_builder.GetColumnMapping("Name"), IMPORT_LAST_NAME);
    EXPECT_TRUE(model.Apply());
    EXPECT_EQ(m_builder.GetColumnMapping("Name"), IMPORT_EMAIL);
    EXPECT_EQ(m_builder.GetColumnMapping("name"), IMPORT_IGNORE);  // names keep their case

    EXPECT_TRUE(m_builder.ClearSelectedColumn());
    EXPECT_FALSE(m_builder.PrepareMapping(model));
    EXPECT_EQ(GetLastErrorText(), "No column selected.");

    // Custom fields present, but a builder whose reader is missing cannot start.
    CImportBuilder noReader;
    EXPECT_FALSE(noReader.Initialize(nullptr, &m_members, &m_customFields));
    EXPECT_EQ(GetLastErrorText(), "Import builder is not initialized.");
}

TEST_F(ImportTest, AFileThatCannotBeReadFailsTheFirstPass)
{
    CCommaDelimitedTextFile reader;
    reader.SetFileName(m_folder / "missing.csv");
    EXPECT_FALSE(m_builder.Initialize(&reader, &m_members, &m_customFields));
    EXPECT_TRUE(HasLastErrorText());
    EXPECT_TRUE(m_builder.GetColumnNames().empty());
}

// ---- the mapping model and its view ----

class RecordingView : public IColumnMappingView {
public:
    void ShowEmail() override { calls += "email "; }
    void ShowFullName() override { calls += "full "; }
    void ShowFirstName() override { calls += "first "; }
    void ShowLastName() override { calls += "last "; }
    void ShowIgnore() override { calls += "ignore "; }
    void ShowCustomField(int index) override { calls += "custom" + std::to_string(index) + " "; }
    void SetCustomFieldNames(const std::vector<std::string>& names) override
    {
        calls += "names" + std::to_string(names.size()) + " ";
    }
    std::string calls;
};

struct MappingSink : IColumnMappingBuilderParent {
    void SetColumnMapping(const std::string& name, int code) override
    {
        applied += name + "=" + std::to_string(code) + " ";
    }
    std::string applied;
};

TEST(ColumnMappingBuilder, ShowsTheCodeAfterTheNames)
{
    const std::pair<int, const char*> cases[] = {
        {IMPORT_EMAIL, "names2 email "},   {IMPORT_FULL_NAME, "names2 full "}, {IMPORT_FIRST_NAME, "names2 first "},
        {IMPORT_LAST_NAME, "names2 last "}, {IMPORT_IGNORE, "names2 ignore "}, {0, "names2 custom0 "},
        {63, "names2 custom63 "},          {-7, "names2 ignore "},
    };
    for (const auto& [code, expected] : cases) {
        CColumnMappingBuilder model;
        model.Prepare("Col", code, {"F0", "F1"}, nullptr);
        RecordingView view;
        model.InitView(view);
        EXPECT_EQ(view.calls, expected) << code;
    }
}

TEST(ColumnMappingBuilder, SettersChangeTheCodeAndApplyHandsItOn)
{
    using Setter = bool (CColumnMappingBuilder::*)();
    const std::pair<Setter, int> setters[] = {
        {&CColumnMappingBuilder::SetEmail, IMPORT_EMAIL},         {&CColumnMappingBuilder::SetFullName, IMPORT_FULL_NAME},
        {&CColumnMappingBuilder::SetFirstName, IMPORT_FIRST_NAME}, {&CColumnMappingBuilder::SetLastName, IMPORT_LAST_NAME},
        {&CColumnMappingBuilder::SetIgnore, IMPORT_IGNORE},
    };
    MappingSink sink;
    CColumnMappingBuilder model;
    model.Prepare("Col", IMPORT_IGNORE, {}, &sink);
    for (const auto& [setter, code] : setters) {
        EXPECT_TRUE((model.*setter)());
        EXPECT_EQ(model.GetCode(), code);
    }
    EXPECT_TRUE(model.SetCustomField(7));
    EXPECT_EQ(model.GetCode(), 7);
    EXPECT_FALSE(model.SetCustomField(-1));
    EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("ImportAddressesView", 420));
    EXPECT_EQ(model.GetCode(), 7);
    EXPECT_EQ(sink.applied, "");
    EXPECT_TRUE(model.Apply());
    EXPECT_EQ(sink.applied, "Col=7 ");

    CColumnMappingBuilder orphan;
    EXPECT_FALSE(orphan.Apply());
    EXPECT_EQ(GetLastErrorText(), "Import column mapping builder parent is not set.");
}

}  // namespace
