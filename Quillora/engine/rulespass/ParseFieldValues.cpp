// Parse fields; see ParseFieldValues.h.
#include "Quillora/engine/rulespass/ParseFieldValues.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/RegexFunctions.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/Rule.h"

namespace {

constexpr int kSourceHeaders = 0;
constexpr int kSourcePlainText = 1;

// A field missing from the list gives an empty string, so the caller can ask for both name parts
// when the rule has just one of them. With duplicate names the first field in the list supplies
// the value.
std::string ValueOfNamedField(const CMessage& message, const CParseFieldList& fields, const char* name) {
  const int index = FindParseField(name, fields);
  return index < 0 ? std::string() : ExtractParseField(message, fields[static_cast<size_t>(index)]);
}

}  // namespace

std::string ExtractParseField(const CMessage& message, const CParseField& field) {
  std::string text;
  switch (field.GetSource()) {
    case kSourceHeaders:
      text = message.GetHeaderText();
      break;
    case kSourcePlainText:
      text = message.GetPlainText();
      break;
    // Without this case an unknown source would go on with an empty text and look like an ordinary
    // mismatch.
    default:
      ThrowInvalidArgumentsError("_applyrules", 922);
  }
  std::string value;
  // The default stands in only when nothing matched; a match whose formatted value is empty stays
  // empty.
  if (!RegexExtract(text, field.GetExpression(), field.GetFormat(), &value)) return field.GetDefaultValue();
  if (field.GetTrimWhitespace() != 0) value = TrimText(value);
  return value;
}

int FindParseField(const std::string& name, const CParseFieldList& fields) {
  for (size_t i = 0; i < fields.size(); ++i)
    if (Platform::EqualsNoCase(fields[i].GetName(), name)) return static_cast<int>(i);
  return -1;
}

// RunRules compares the result with its own position, so the -1 for an unknown name must stay
// below every index.
int FindRuleByName(const std::vector<CRule>& rules, const std::string& name) {
  for (size_t i = 0; i < rules.size(); ++i)
    if (rules[i].GetName() == name) return static_cast<int>(i);
  return -1;
}

void ApplyParseFields(CRule& rule, const CMessage& message) {
  const CParseFieldList& fields = rule.GetParseFields();
  // A field without a match is still set, to its default, so a value from an earlier message or
  // rule does not linger under its name.
  for (const CParseField& field : fields) SetLiteralDataField(field.GetName(), ExtractParseField(message, field), false);
  const bool hasFirst = FindParseField("First-Name", fields) >= 0;
  const bool hasLast = FindParseField("Last-Name", fields) >= 0;
  // What counts is whether a "Name" field is in the list, not what it extracted: one that came out
  // empty still blocks the joining.
  if ((hasFirst || hasLast) && FindParseField("Name", fields) < 0) {
    // The two are extracted again rather than read back from the data fields: a later
    // field of another name may have set "First-Name" in between.
    const std::string first = ValueOfNamedField(message, fields, "First-Name");
    const std::string last = ValueOfNamedField(message, fields, "Last-Name");
    SetLiteralDataField("Name", JoinFullName(first, "", last), false);
  }
}
