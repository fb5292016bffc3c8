// The data-field engine: placeholders "$(" name ")" in subjects, other header values and
// message texts are replaced by the values of a table of current fields, which is saved
// on a stack and restored around the preparation of each message.
//
// The table and its stack belong to the thread that uses them (thread_local): the mail
// processing thread's fields never reach a message that the window's thread personalises,
// and neither needs a lock. Names compare without regard to case (ASCII); a lookup of
// "Sender-Email" reads "Email", and one of "Sender-Name" reads "Name".
//
// Values that come from received mail (the original message's fields, the sender's name
// and address, parse fields) are stored as literal values: they are inserted as they
// stand and never searched for placeholders again, so a sender cannot make the engine
// expand fields of the user's own, or grow a value, by writing "$(...)" into a name.
// The user's own values are expanded inside other values up to ten times, but a value
// stops growing past max(1 MiB, 16 times its length); and one substitution writes at
// most 32 MiB, keeping the rest of its text as it stood.
#pragma once

#include "Quillora/Shared/Mime/DataFieldPlaceholders.h"

#include <cstdint>
#include <string>
#include <string_view>

class CMessage;

// Caps of nested expansion and of one substitution's output.
inline constexpr size_t kNestedValueCap = size_t{1} << 20;
inline constexpr size_t kNestedValueGrowth = 16;
inline constexpr size_t kSubstitutionOutputCap = size_t{32} << 20;
inline constexpr int kNestedExpansionPasses = 10;

// "Sender-Email" -> "Email", "Sender-Name" -> "Name"; every other name itself.
std::string_view ResolveDataFieldAlias(std::string_view name);

// A value the user wrote (templates, fixed custom fields, the autoresponder's own data).
void SetDataField(std::string_view name, std::string_view value, bool isHtml);
void SetDataFieldById(uint32_t stringId, std::string_view value, bool isHtml);
// A value taken from received mail: inserted as it stands, never expanded.
void SetLiteralDataField(std::string_view name, std::string_view value, bool isHtml);
void SetLiteralDataFieldById(uint32_t stringId, std::string_view value, bool isHtml);
// The value, "" when the field is not set.
std::string GetDataField(std::string_view name);
bool IsDataFieldHtml(std::string_view name);

// Empties the current table; the saved tables stay.
void ClearDataFields();
void PushDataFields();
// An empty stack is an internal error of prepmsg(373).
void PopDataFields();
size_t GetDataFieldStackDepth();

// Saves the current table on construction and restores it on every way out.
class CDataFieldScope
{
public:
    CDataFieldScope() { PushDataFields(); }
    ~CDataFieldScope()
    {
        try {
            PopDataFields();
        } catch (...) {
            // The scope was pushed above; a pop can fail only when something else emptied
            // the stack, and a destructor must not add a second exception to the first.
        }
    }
    CDataFieldScope(const CDataFieldScope &) = delete;
    CDataFieldScope &operator=(const CDataFieldScope &) = delete;
};

// Replaces every placeholder, left to right in one pass; inserted values are not read
// again and unknown fields vanish. Null text: internal error of prepmsg(144).
void SubstituteDataFields(std::string *text);
// Brings every value into the target's form (plain or HTML) and expands the user's
// placeholders inside values. Changes the current table: bracket it with push and pop.
void PrepareDataFieldValues(bool targetIsHtml);
// Push, prepare, substitute, pop (also when anything throws): the table is the same
// afterwards. Null text: internal error of prepmsg(306).
void ExpandDataFields(std::string *text, bool targetIsHtml);
// ExpandDataFields in the form of CMessage::TextTransform.
void ExpandDataFieldsCallback(std::string &text, bool isHtml);
// Every root field as plain text and the first plain and HTML bodies. Null message:
// internal error of prepmsg(275).
void ExpandMessageDataFields(CMessage *message);
