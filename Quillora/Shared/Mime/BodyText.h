// BodyText: the stored body of one part. A body read from a loaded message refers to the
// message's text, which every part read from it shares, until the body is changed; then
// it becomes a string of its own. So a loaded message holds its text once, and not a
// second time in the bodies of its parts (for one large attachment that is most of it).
//
// MessageTextScope names the shared text while a message is read from it: a part whose
// body lies inside that text refers to it; text from anywhere else is copied as before.
#pragma once

#include <memory>
#include <string>
#include <string_view>

using SharedMessageText = std::shared_ptr<const std::string>;

class BodyText
{
public:
    std::string_view View() const { return m_source ? m_view : std::string_view(m_own); }

    // The text may be (part of) this body itself.
    void Assign(std::string_view text);
    void Assign(std::string &&text);
    void Append(std::string_view text);
    void Prepend(std::string_view text);
    // Refers to `text`, which lies inside `source`.
    void Refer(const SharedMessageText &source, std::string_view text);

private:
    bool Overlaps(std::string_view text) const;
    // Makes the body a string of its own; one copied from the loaded text gets room for
    // `extra` more bytes at once.
    std::string &Own(size_t extra);

    SharedMessageText m_source; // set while the body refers to a loaded text
    std::string_view m_view;
    std::string m_own;
};

// While one lives, parts parsed on this thread may refer to the text; scopes nest.
class MessageTextScope
{
public:
    explicit MessageTextScope(const SharedMessageText &text);
    ~MessageTextScope();
    MessageTextScope(const MessageTextScope &) = delete;
    MessageTextScope &operator=(const MessageTextScope &) = delete;

    // The innermost scope's text when `piece` lies wholly inside it; else null.
    static const SharedMessageText *SourceOf(std::string_view piece);

private:
    const SharedMessageText *m_outer;
};
