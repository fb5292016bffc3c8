// The data-field table, its stack, and the expansion of placeholders.
#include "Quillora/messaging/DataFields.h"

#include "Platform/AsciiCase.h"
#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/HtmlText.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/messaging/Message.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The line numbers that name these checks in the program's internal-error texts.
constexpr int kNullSubstituteTextLine = 144;
constexpr int kNullMessageLine = 275;
constexpr int kNullExpandTextLine = 306;
constexpr int kEmptyStackLine = 373;

// While values are prepared, every value is held escaped so that a literal value can
// stand inside another value without its "$(" being found: kEscape doubles itself, and a
// literal value's "$" becomes kEscape followed by kEscapedDollar. Substituting into the
// target text unescapes each inserted value.
constexpr char kEscape = '\x01';
constexpr char kEscapedDollar = 's';

struct NoCaseLess
{
    bool operator()(const std::string &a, const std::string &b) const { return Platform::CompareNoCase(a, b) < 0; }
};

struct FieldValue
{
    std::string text;
    bool isHtml = false;
    bool isLiteral = false;
};

struct FieldTable
{
    std::map<std::string, FieldValue, NoCaseLess> fields;
    bool escaped = false; // PrepareDataFieldValues ran on this table
};

thread_local FieldTable t_current;
thread_local std::vector<FieldTable> t_saved;

std::string Escape(std::string_view text, bool literal)
{
    const std::string_view special = literal ? std::string_view("\x01$") : std::string_view("\x01");
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find_first_of(special); at != std::string_view::npos;
         at = text.find_first_of(special, from)) {
        out.append(text, from, at - from);
        out.push_back(kEscape);
        out.push_back(text[at] == kEscape ? kEscape : kEscapedDollar);
        from = at + 1;
    }
    out.append(text, from, std::string_view::npos);
    return out;
}

void AppendUnescaped(std::string &out, std::string_view text)
{
    size_t from = 0;
    for (size_t at = text.find(kEscape); at != std::string_view::npos && at + 1 < text.size();
         at = text.find(kEscape, from)) {
        out.append(text, from, at - from);
        out.push_back(text[at + 1] == kEscapedDollar ? '$' : text[at + 1]);
        from = at + 2;
    }
    out.append(text, from, std::string_view::npos);
}

void StoreField(std::string_view name, std::string_view value, bool isHtml, bool isLiteral)
{
    FieldValue &field = t_current.fields[MakeDataFieldPlaceholder(ResolveDataFieldAlias(name))];
    field.text.assign(value);
    field.isHtml = isHtml;
    field.isLiteral = isLiteral;
    if (t_current.escaped)
        field.text = Escape(value, isLiteral);
}

const FieldValue *FindField(std::string_view name)
{
    const auto it = t_current.fields.find(MakeDataFieldPlaceholder(ResolveDataFieldAlias(name)));
    return it == t_current.fields.end() ? nullptr : &it->second;
}

// Walks the placeholders of text from left to right while the output (text before them
// and their values, in the stored form) stays within limit, calling onPlaceholder (open,
// close, value) for each. Gives the output's size up to the last placeholder taken, the
// position after that placeholder (0 when none was taken) and whether the walk stopped
// at the limit.
struct PlaceholderWalk
{
    size_t size = 0;
    size_t copied = 0;
    bool stopped = false;
};

template <class OnPlaceholder>
PlaceholderWalk WalkPlaceholders(const std::string &text, size_t limit, OnPlaceholder onPlaceholder)
{
    PlaceholderWalk walk;
    size_t position = 0;
    for (;;) {
        const size_t open = text.find(kDataFieldOpen, position);
        if (open == std::string::npos)
            break;
        const size_t close = text.find(kDataFieldClose, open);
        if (close == std::string::npos)
            break;
        const FieldValue *field = FindField(std::string_view(text).substr(open + 2, close - open - 2));
        const std::string_view value = field == nullptr ? std::string_view() : std::string_view(field->text);
        if (walk.size + (open - walk.copied) + value.size() > limit) {
            walk.stopped = true;
            break;
        }
        walk.size += (open - walk.copied) + value.size();
        onPlaceholder(open, close, value);
        walk.copied = close + 1;
        position = close + 1;
    }
    return walk;
}

// One left-to-right pass. unescape: the values are inserted in their plain form (into
// the target text) rather than in the escaped form of the prepared table. The output
// stops growing at limit: with keepRest the rest of the text then stays as it stood and
// the answer is true; without it the text is left unchanged and the answer is false.
// A first walk only measures, so the output is allocated once: on a text of many large
// values, growing it step by step costs several times the copying itself.
bool Substitute(std::string &text, bool unescape, size_t limit, bool keepRest)
{
    const PlaceholderWalk measured = WalkPlaceholders(text, limit, [](size_t, size_t, std::string_view) {});
    if (measured.stopped && !keepRest)
        return false;
    if (measured.copied == 0)
        return true; // no placeholder taken: nothing changes
    const size_t total = measured.size + (text.size() - measured.copied);
    if (!keepRest && total > limit)
        return false;
    std::string out;
    out.reserve(total);
    size_t copied = 0;
    const bool plain = unescape && t_current.escaped;
    WalkPlaceholders(text, limit, [&](size_t open, size_t close, std::string_view value) {
        out.append(text, copied, open - copied);
        if (plain)
            AppendUnescaped(out, value);
        else
            out.append(value);
        copied = close + 1;
    });
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return true;
}

bool HoldsDelimiters(std::string_view text)
{
    return FindNoCase(text, kDataFieldOpen) >= 0 && FindNoCase(text, kDataFieldClose) >= 0;
}

} // namespace

std::string_view ResolveDataFieldAlias(std::string_view name)
{
    if (Platform::EqualsNoCase(name, "Sender-Email"))
        return "Email";
    if (Platform::EqualsNoCase(name, "Sender-Name"))
        return "Name";
    return name;
}

void SetDataField(std::string_view name, std::string_view value, bool isHtml)
{
    StoreField(name, value, isHtml, false);
}

void SetDataFieldById(uint32_t stringId, std::string_view value, bool isHtml)
{
    SetDataField(LoadResourceString(stringId), value, isHtml);
}

void SetLiteralDataField(std::string_view name, std::string_view value, bool isHtml)
{
    StoreField(name, value, isHtml, true);
}

void SetLiteralDataFieldById(uint32_t stringId, std::string_view value, bool isHtml)
{
    SetLiteralDataField(LoadResourceString(stringId), value, isHtml);
}

std::string GetDataField(std::string_view name)
{
    const FieldValue *field = FindField(name);
    if (field == nullptr)
        return std::string();
    if (!t_current.escaped)
        return field->text;
    std::string plain;
    AppendUnescaped(plain, field->text);
    return plain;
}

bool IsDataFieldHtml(std::string_view name)
{
    const FieldValue *field = FindField(name);
    return field != nullptr && field->isHtml;
}

void ClearDataFields()
{
    t_current = FieldTable();
}

void PushDataFields()
{
    t_saved.push_back(t_current);
}

void PopDataFields()
{
    if (t_saved.empty())
        ThrowInternalError("prepmsg", kEmptyStackLine);
    t_current = std::move(t_saved.back());
    t_saved.pop_back();
}

size_t GetDataFieldStackDepth()
{
    return t_saved.size();
}

void SubstituteDataFields(std::string *text)
{
    if (text == nullptr)
        ThrowInternalError("prepmsg", kNullSubstituteTextLine);
    Substitute(*text, true, kSubstitutionOutputCap, true);
}

void PrepareDataFieldValues(bool targetIsHtml)
{
    if (t_current.escaped)
        return; // already in a target's form; a second preparation would convert twice
    // First every value in the target's form (and escaped), so that a value inserted into
    // another one below is always converted, whatever the order of their names.
    for (auto &[placeholder, field] : t_current.fields) {
        if (targetIsHtml && !field.isHtml) {
            std::string html;
            TextToHtml(field.text, &html, true);
            field.text = std::move(html);
            field.isHtml = true;
        } else if (!targetIsHtml && field.isHtml) {
            std::string plain;
            HtmlToText(field.text, &plain);
            field.text = std::move(plain);
            field.isHtml = false;
        }
        field.text = Escape(field.text, field.isLiteral);
    }
    t_current.escaped = true;
    // Then the user's own values take the values they name, in name order.
    for (auto &[placeholder, field] : t_current.fields) {
        if (field.isLiteral)
            continue;
        const size_t cap = std::max(kNestedValueCap, field.text.size() * kNestedValueGrowth);
        for (int pass = 0; pass < kNestedExpansionPasses && HoldsDelimiters(field.text); ++pass) {
            std::string next = field.text;
            // A pass that would take the value past the cap is not made at all.
            if (!Substitute(next, false, cap, false) || next == field.text)
                break;
            field.text = std::move(next);
        }
    }
}

void ExpandDataFields(std::string *text, bool targetIsHtml)
{
    if (text == nullptr)
        ThrowInternalError("prepmsg", kNullExpandTextLine);
    PushDataFields();
    try {
        PrepareDataFieldValues(targetIsHtml);
        SubstituteDataFields(text);
    } catch (...) {
        PopDataFields();
        throw;
    }
    PopDataFields();
}

void ExpandDataFieldsCallback(std::string &text, bool isHtml)
{
    ExpandDataFields(&text, isHtml);
}

void ExpandMessageDataFields(CMessage *message)
{
    if (message == nullptr)
        ThrowInternalError("prepmsg", kNullMessageLine);
    // Every text of the message would prepare the same table for the same target again:
    // the table is prepared once for plain targets and once for HTML, and each text is
    // substituted from the prepared copy, which gives what ExpandDataFields gives.
    FieldTable prepared[2] = {t_current, t_current};
    for (bool html : {false, true}) {
        FieldTable &table = prepared[html ? 1 : 0];
        std::swap(t_current, table);
        try {
            PrepareDataFieldValues(html);
        } catch (...) {
            std::swap(t_current, table);
            throw;
        }
        std::swap(t_current, table);
    }
    message->TransformText([&prepared](std::string &text, bool isHtml) {
        FieldTable &table = prepared[isHtml ? 1 : 0];
        std::swap(t_current, table);
        try {
            Substitute(text, true, kSubstitutionOutputCap, true);
        } catch (...) {
            std::swap(t_current, table);
            throw;
        }
        std::swap(t_current, table);
    });
}
