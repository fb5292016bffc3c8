// Part bodies that refer to a loaded message's text until they change; see BodyText.h.
#include "Quillora/Shared/Mime/BodyText.h"

#include <cstdint>

namespace {

thread_local const SharedMessageText *t_source = nullptr;

} // namespace

void BodyText::Assign(std::string_view text)
{
    // Copied before the old body goes: the text may lie inside it.
    std::string copy(text);
    Assign(std::move(copy));
}

void BodyText::Assign(std::string &&text)
{
    m_own = std::move(text);
    m_source.reset();
    m_view = std::string_view();
}

std::string &BodyText::Own(size_t extra)
{
    if (m_source) {
        std::string own;
        own.reserve(m_view.size() + extra);
        own.assign(m_view);
        m_own = std::move(own);
        m_source.reset();
        m_view = std::string_view();
    }
    return m_own;
}

bool BodyText::Overlaps(std::string_view text) const
{
    const std::string_view body = View();
    const auto begin = reinterpret_cast<std::uintptr_t>(body.data());
    const auto at = reinterpret_cast<std::uintptr_t>(text.data());
    return !text.empty() && at < begin + body.size() && begin < at + text.size();
}

void BodyText::Append(std::string_view text)
{
    // A piece of this very body would go when the body is copied or grown: it is
    // copied first.
    if (Overlaps(text)) {
        const std::string piece(text);
        Own(piece.size()).append(piece);
    } else {
        Own(text.size()).append(text);
    }
}

void BodyText::Prepend(std::string_view text)
{
    const std::string piece(text);
    Own(piece.size()).insert(0, piece);
}

void BodyText::Refer(const SharedMessageText &source, std::string_view text)
{
    m_source = source;
    m_view = text;
    m_own = std::string();
}

MessageTextScope::MessageTextScope(const SharedMessageText &text) : m_outer(t_source)
{
    t_source = &text;
}

MessageTextScope::~MessageTextScope()
{
    t_source = m_outer;
}

const SharedMessageText *MessageTextScope::SourceOf(std::string_view piece)
{
    if (t_source == nullptr || !*t_source)
        return nullptr;
    // Compared as addresses: the piece may come from any other buffer.
    const auto begin = reinterpret_cast<std::uintptr_t>((*t_source)->data());
    const auto end = begin + (*t_source)->size();
    const auto at = reinterpret_cast<std::uintptr_t>(piece.data());
    return at >= begin && at <= end && piece.size() <= end - at ? t_source : nullptr;
}
