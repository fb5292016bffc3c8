// TextSink: where a message's text form goes while a part tree writes it, piece by piece.
// The plain sink collects the text in a string (ToString); a message file being saved
// takes the pieces as they come (MessageFileIo.cpp), so saving never holds the whole
// text a second time beside the tree that it is made from.
#pragma once

#include <string>
#include <string_view>

class TextSink
{
public:
    explicit TextSink(std::string &buffer) : m_buffer(buffer) {}
    virtual ~TextSink() = default;
    TextSink(const TextSink &) = delete;
    TextSink &operator=(const TextSink &) = delete;

    // Short pieces (header lines, delimiters) are appended here directly; a sink may pass
    // what it holds on at any call of Append, so this stays the same string but can be
    // emptied.
    std::string &Buffer() { return m_buffer; }
    // A piece of any length (a body), after what Buffer() holds.
    virtual void Append(std::string_view text) { m_buffer.append(text); }

private:
    std::string &m_buffer;
};
