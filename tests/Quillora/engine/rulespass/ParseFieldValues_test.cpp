// Parse fields: what each field puts into the data fields, and the composed "Name".
#include "Quillora/engine/rulespass/ParseFieldValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Rule.h"

namespace {

// The three spaces before "Ann" and the two after it let the tests tell a trimmed value from an
// untrimmed one. The Code line carries text that looks like a data field reference, as a sender
// could write it.
CMessage Received() {
  CMessage message;
  message.Parse(
      "From: Ann Smith <ann@example.com>\n"
      "Subject: Order 4711\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "\n"
      "First:   Ann  \nLast: Smith\nCode: $(Secret)\n");
  return message;
}

// Source 0 matches the pattern against the header block and 1 against the plain text. Trimming is
// off and the default is empty unless a case sets them.
CParseField Field(const std::string& name, int source, const std::string& pattern, const std::string& format,
                  bool trim = false, const std::string& defaultValue = {}) {
  CParseField field;
  field.Name = name;
  field.Source = source;
  field.Expression = pattern;
  field.Format = format;
  field.TrimWhitespace = trim ? 1 : 0;
  field.DefaultValue = defaultValue;
  return field;
}

TEST(ParseFieldValuesTest, ExtractsFromHeadersOrTextWithTrimAndDefault) {
  struct Case {
    const char* what;
    CParseField field;
    std::string expected;
  };
  // The first two rows share one pattern and differ only in source: the Subject line is found in
  // the header block, but not in the text, so the second yields its default "none".
  const Case cases[] = {
      {"header block", Field("Order", 0, "Subject: Order (\\d+)", "$1"), "4711"},
      {"the header block is not the text", Field("Order", 1, "Subject: Order (\\d+)", "$1", false, "none"), "none"},
      {"plain text, untrimmed", Field("First", 1, "First:([^\\n]*)", "$1"), "   Ann  "},
      {"plain text, trimmed", Field("First", 1, "First:([^\\n]*)", "$1", true), "Ann"},
      {"the default is never trimmed", Field("X", 1, "Missing(.*)", "$1", true, "  kept  "), "  kept  "},
      {"case counts in patterns", Field("X", 0, "subject: (.*)", "$1", false, "-"), "-"},
  };
  const CMessage message = Received();
  for (const Case& c : cases) EXPECT_EQ(ExtractParseField(message, c.field), c.expected) << c.what;

  // The pattern "." would match nearly anything, so the exception comes from the source 2. The
  // next check has a valid source and an unclosed group instead.
  EXPECT_THROW(ExtractParseField(message, Field("X", 2, ".", "$&")), CVekException);
  EXPECT_THROW(ExtractParseField(message, Field("X", 0, "(", "$1")), CVekException);
}

TEST(ParseFieldValuesTest, ComposesNameFromFirstAndLastUnlessARuleNamesIt) {
  struct Case {
    const char* what;
    std::vector<CParseField> fields;
    std::string name;
  };
  // Both patterns capture the blanks after the colon, so trimming is needed for the composed name
  // to be exactly "Ann Smith".
  const CParseField first = Field("first-NAME", 1, "First:([^\\n]*)", "$1", true);
  const CParseField last = Field("Last-Name", 1, "Last:([^\\n]*)", "$1", true);
  const Case cases[] = {
      {"first and last in any letter case", {first, last}, "Ann Smith"},
      {"last alone", {last}, "Smith"},
      {"a rule's own Name is kept", {first, last, Field("name", 0, "From: ([^<]*) <", "$1", true)}, "Ann Smith"},
      {"own Name that differs", {first, Field("Name", 1, "Last:([^\\n]*)", "$1", true)}, "Smith"},
      {"neither: the sender's Name stays", {Field("Order", 0, "Order (\\d+)", "$1")}, "Sender"},
  };
  const CMessage message = Received();
  for (const Case& c : cases) {
    // Data fields outlive a single call, so each case starts again from the sender's Name alone;
    // otherwise a name composed by the previous case could pass for this one's.
    ClearDataFields();
    SetDataField("Name", "Sender", false);
    CRule rule;
    for (const CParseField& field : c.fields) rule.GetParseFields().push_back(field);
    ApplyParseFields(rule, message);
    EXPECT_EQ(GetDataField("Name"), c.name) << c.what;
  }
}

TEST(ParseFieldValuesTest, ValuesFromTheMessageAreNeverExpanded) {
  ClearDataFields();
  // Secret has a real value, so a second expansion would show up as "do not show" in the result.
  SetDataField("Secret", "do not show", false);
  CRule rule;
  rule.GetParseFields().push_back(Field("Code", 1, "Code: ([^\\n]*)", "$1", true));
  ApplyParseFields(rule, Received());
  // One expansion turns $(Code) into the captured text $(Secret), and it must stop there.
  std::string text = "$(Code)";
  ExpandDataFields(&text, false);
  EXPECT_EQ(text, "$(Secret)");
}

TEST(ParseFieldValuesTest, FindsFieldsIgnoringCaseAndRulesExactly) {
  // Both entries match when case is ignored, and the lower index wins. "Name" is only part of
  // them, so it gives -1.
  CParseFieldList fields;
  fields.push_back(Field("First-Name", 0, "", ""));
  fields.push_back(Field("first-name", 0, "", ""));
  EXPECT_EQ(FindParseField("FIRST-NAME", fields), 0);
  EXPECT_EQ(FindParseField("Name", fields), -1);

  std::vector<CRule> rules(3);
  // Rules 0 and 2 share a name, so the first is returned; rule 1 differs only in case and is still
  // told apart.
  rules[0].SetName("Auto-Reply Rule");
  rules[1].SetName("auto-reply rule");
  rules[2].SetName("Auto-Reply Rule");
  EXPECT_EQ(FindRuleByName(rules, "Auto-Reply Rule"), 0);
  EXPECT_EQ(FindRuleByName(rules, "auto-reply rule"), 1);
  EXPECT_EQ(FindRuleByName(rules, ""), -1);
}

}  // namespace
