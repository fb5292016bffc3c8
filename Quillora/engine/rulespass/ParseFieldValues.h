// Parse fields: values lifted out of the message in hand into data fields before a rule's
// conditions are tested, and the look-ups the rule walk needs by name.
#pragma once

#include <string>
#include <vector>

class CMessage;
class CParseField;
class CParseFieldList;
class CRule;

// One data field per parse field of the rule, in order (not HTML). The values come from
// received mail and are literal: never expanded again. When the fields name a
// "First-Name" or "Last-Name" (letter case aside) and no "Name", "Name" becomes the two
// joined by one space.
void ApplyParseFields(CRule& rule, const CMessage& message);
// The first match of the field's pattern in the header block (source 0) or the plain text
// (source 1), formatted and trimmed as the field says; its default value, untrimmed,
// without a match. Another source is an internal error; a bad pattern throws CVekException.
std::string ExtractParseField(const CMessage& message, const CParseField& field);
// The first parse field whose name equals name ignoring case; -1 when none.
int FindParseField(const std::string& name, const CParseFieldList& fields);
// The first rule whose name equals name exactly; -1 when none.
int FindRuleByName(const std::vector<CRule>& rules, const std::string& name);
