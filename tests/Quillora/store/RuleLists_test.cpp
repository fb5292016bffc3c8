// Word and address lists of rules: the match test of address lists, data fields inside
// entries, and the list tables.
#include "Quillora/store/RuleLists.h"

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/DataFieldEngineSource.h"
#include "Quillora/store/DataFieldValues.h"
#include "Quillora/store/RulePattern.h"
#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class DataFieldsInstalled {
public:
    explicit DataFieldsInstalled(std::map<std::string, std::string> values) : m_values(std::move(values))
    {
        SetDataFieldValueSource([this](std::string_view name) {
            auto found = m_values.find(std::string(name));
            return found == m_values.end() ? std::string() : found->second;
        });
    }
    ~DataFieldsInstalled() { SetDataFieldValueSource({}); }

private:
    std::map<std::string, std::string> m_values;
};

TEST(AddressesInMem, MatchAtCases)
{
    struct Case {
        const char* entry;
        const char* address;
        bool regex;
        bool matches;
    } cases[] = {
        {"Anna@Example.org", "anna@example.org", false, true},    // letter case does not count
        {"anna@example.org ", "anna@example.org", false, false},  // a trailing blank does
        {"anna@", "anna@example.org", false, false},              // no part matches
        {"anna.*", "anna@example.org", false, false},             // no pattern without the flag
        {"(", "(", false, true},                                  // a lone parenthesis is just text
        {"example\\.org", "anna@example.org", true, false},       // the whole address must match
        {".*@example\\.org", "anna@example.org", true, true},
        {".*@EXAMPLE\\.org", "anna@example.org", true, false},    // letter case counts
        {"[a-z]+@example\\.org", "anna@example.org", true, true},
    };
    for (const Case& c : cases) {
        CAddressesInMem list;
        list.push_back(c.entry);
        EXPECT_EQ(list.MatchAt(0, c.address, c.regex), c.matches) << c.entry << " / " << c.address;
    }
}

TEST(AddressesInMem, InvalidPatternAndIndex)
{
    CAddressesInMem list;
    list.push_back("(");
    try {
        list.MatchAt(0, "(", true);
        FAIL() << "no error";
    } catch (const CVekException& e) {
        EXPECT_EQ(e.GetMessage().rfind("Error in regular expression \"(\": ", 0), 0u) << e.GetMessage();
        EXPECT_EQ(e.GetCode(), 0u);
    }
    EXPECT_THROW(list.CheckPatterns(), CVekException);
    EXPECT_THROW(list.MatchAt(1, "x", false), CVekException);
    EXPECT_THROW(list.MatchAt(-1, "x", false), CVekException);
}

TEST(AddressesInMem, DataFieldValuesMatchAsLiterals)
{
    // The value comes from received mail and holds pattern syntax.
    DataFieldsInstalled fields(
        {{"Original-Subject", "a.b+(c"}, {"Domain", "example.org"}, {"Name", "<Anna>\\"}});
    CAddressesInMem list;
    list.push_back("$(Original-Subject)");
    list.push_back(".*@$(Domain)");
    list.push_back("x$(Unknown)*y");
    EXPECT_TRUE(list.MatchAt(0, "a.b+(c", true));
    EXPECT_FALSE(list.MatchAt(0, "aXbb(c", true));
    EXPECT_TRUE(list.MatchAt(0, "A.B+(C", false));
    EXPECT_TRUE(list.MatchAt(1, "anna@example.org", true));
    EXPECT_FALSE(list.MatchAt(1, "anna@exampleXorg", true));  // the dot of the value is a dot
    EXPECT_TRUE(list.MatchAt(2, "xy", true));                 // a field without a value is empty
    list.push_back("$(Name)");  // "\<" and "\>" escaped by a backslash alone would be word boundaries
    EXPECT_TRUE(list.MatchAt(3, "<Anna>\\", true));
    EXPECT_FALSE(list.MatchAt(3, "Anna\\", true));
    EXPECT_NO_THROW(list.CheckPatterns());
}

TEST(AddressesInMem, EngineFieldsMatchAsTheirPlainTextValues)
{
    InstallDataFieldValueSource();
    PushDataFields();
    SetLiteralDataField("Email", "a.b+(c@example.org", false);  // from received mail
    SetDataField("Domain", "example.org", false);
    SetDataField("Host", "mail.$(Domain)", false);               // the user's own, nested
    SetDataField("Company", "A &amp; B", true);
    CAddressesInMem list;
    list.push_back("$(Sender-Email)");  // an alias
    list.push_back(".*@$(Host)");
    list.push_back("$(Company)");
    list.push_back("$(Unknown)x");
    const struct {
        int index;
        const char* address;
        bool matches;
    } cases[] = {
        {0, "a.b+(c@example.org", true},
        {0, "aXbb(c@example.org", false},  // the value's dot and plus are no pattern
        {1, "anna@mail.example.org", true},
        {1, "anna@mailXexample.org", false},
        {2, "A & B", true},                // HTML values as plain text
        {2, "A &amp; B", false},
        {3, "x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.MatchAt(c.index, c.address, true), c.matches) << c.index << " / " << c.address;
    // Matching leaves the current fields as they were.
    EXPECT_EQ(GetDataField("Host"), "mail.$(Domain)");
    EXPECT_TRUE(IsDataFieldHtml("Company"));
    PopDataFields();
    SetDataFieldValueSource({});
}

TEST(AddressesInMem, ChangedEntriesAreCompiledAgain)
{
    CAddressesInMem list;
    list.push_back("a.*");
    EXPECT_TRUE(list.MatchAt(0, "abc", true));
    list[0] = "b.*";
    EXPECT_FALSE(list.MatchAt(0, "abc", true));
    EXPECT_TRUE(list.MatchAt(0, "bcd", true));
    CAddressesInMem copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_TRUE(copy.MatchAt(0, "bcd", true));
}

TEST(RulePattern, SearchAndWholeMatch)
{
    CRulePattern pattern("order [0-9]+");
    EXPECT_TRUE(pattern.Search("your order 12 is here"));
    EXPECT_FALSE(pattern.MatchesWhole("your order 12 is here"));
    EXPECT_TRUE(pattern.MatchesWhole("order 12"));
    EXPECT_THROW(CRulePattern("[a-"), CVekException);
}

TEST(RuleListTables, WrittenInPlaceCutAndGoneWhenEmpty)
{
    CTestFolder folder;
    const std::string path = folder / "1.RUL.1.suw";
    {
        CRuleWords words(path, false);
        words.Write({"one", "two", "three"});
        EXPECT_EQ(words.GetCount(), 3);
        words.Write({std::string(600, 'w')});
        EXPECT_EQ(words.GetCount(), 1);
        EXPECT_EQ(words.Read(), CStringArray{std::string(512, 'w')});
    }
    EXPECT_TRUE(FileExists(path));
    {
        CRuleWords words(path, false);
        words.Write({});
        EXPECT_EQ(words.GetCount(), 0);
    }
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".ver"));

    // A row marked deleted is skipped when read; an address is cut to 128.
    CRuleAddresses addresses(folder / "1.RUL.1.fra", false);
    addresses.Write({"a@x.org", "b@x.org", std::string(200, 'c')});
    addresses.GetAt(1).Delete();
    EXPECT_EQ(addresses.Read(), (CStringArray{"a@x.org", std::string(128, 'c')}));
}

}  // namespace
