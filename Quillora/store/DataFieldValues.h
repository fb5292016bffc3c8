// The values of data fields as the record store sees them: the one place where entries of
// a rule's lists meet the data-field engine of the message library.
//
// An entry may hold placeholders "$(" name ")" that stand for the current value of a data
// field, such as "$(Original-Subject)". InstallDataFieldValueSource (DataFieldEngineSource.h)
// makes the message library's engine the source of those values (the calling thread's
// current fields, prepared for a plain-text target); until a source is installed, no
// field has a value and every placeholder expands to nothing, as a placeholder without a
// field does in a message.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The value of a field by its name (between "$(" and ")"); "" when it has none.
using DataFieldValueSource = std::function<std::string(std::string_view name)>;

// Installs the source; an empty function restores the one without values.
void SetDataFieldValueSource(DataFieldValueSource source);

// Whether the text holds a placeholder: "$(" with a ")" after it.
bool HasDataFieldPlaceholder(std::string_view text);

// Replaces every placeholder, left to right, by its field's value passed through quote;
// inserted values are never searched again. An unclosed "$(" stays as it is.
std::string ExpandEntryFields(std::string_view text, const std::function<std::string(std::string_view)>& quote);

// The value as a regular-expression group that matches exactly its own bytes: values come
// from received mail and must never become pattern syntax.
std::string QuoteAsPatternLiteral(std::string_view value);
