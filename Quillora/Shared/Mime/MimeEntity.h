// CMimeEntity: one part of a message tree, with its header list and its body in message
// form (still transfer-encoded, single line feeds); a body read from a loaded message
// refers to the message's text until it changes (BodyText.h). Text parts, multipart
// containers and attachments derive from it; a part that is none of these (an inline
// picture without an attachment disposition, say) is a plain CMimeEntity and keeps its
// body undecoded.
// Parts are always held through CSharedPointer<CMimeEntity>.
//
// A part read from a message and not changed writes back the bytes it was read from: the
// white space that reading takes off the end of the body is kept aside and written after
// it again, until the body changes.
#pragma once

#include "Quillora/Shared/Mime/BodyText.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Mime/TextSink.h"
#include "Quillora/Shared/Utility/SharedPointer.h"

#include <cstdint>
#include <string>
#include <string_view>

class CMimeEntity;
using CMimeEntityPtr = CSharedPointer<CMimeEntity>;

// The value of a parameter of a header value (filename, name, charset): quoted or up to
// the next ";"; "" when the name is never followed by "=". The name may match inside a
// longer word, so "name" also finds the end of "filename".
std::string GetHeaderParameter(std::string_view headerValue, std::string_view parameterName);

class CMimeEntity
{
public:
    CMimeEntity() = default;
    CMimeEntity(const CMimeEntity &) = delete;
    CMimeEntity &operator=(const CMimeEntity &) = delete;
    virtual ~CMimeEntity();

    // Takes over the other part when this kind knows how; false otherwise.
    virtual bool Merge(const CMimeEntityPtr &other);
    virtual void Normalize();
    // Header lines, an empty line, then the body.
    std::string ToString() const;
    virtual void WriteText(TextSink &sink) const;
    // Reads the header block (replacing every field) and the body; the body loses its
    // trailing white space, but a final "=" keeps one line feed after it.
    virtual bool Parse(std::string_view text);
    virtual std::string GetBody() const;
    // CR LF pairs become line feeds.
    virtual void SetBody(std::string_view text);
    virtual void AppendBody(std::string_view text);
    virtual void PrependBody(std::string_view text);

    std::string GetHeader(std::string_view name) const;
    // A name that is not valid (IsValidHeaderName) throws a CVekException.
    void SetHeader(std::string_view name, std::string_view value);
    void RemoveHeader(std::string_view name);
    // Header lines followed by the empty line that ends the block.
    std::string GetHeaderText() const;
    void ParseHeader(std::string_view text);
    // Throws a CVekException with the last-error text when the walk fails.
    void ForEachHeader(const CMimeHeader::Callback &callback) const;
    void CopyHeadersFrom(const CMimeEntity &other);
    void RemoveNonContentHeaders();
    const CMimeHeader &GetHeaderList() const { return m_header; }
    CMimeHeader &GetHeaderList() { return m_header; }
    // Grows with every change of the part itself: its fields, its body and, for a
    // container, its list of children. Equal counts mean the part writes what it wrote.
    uint64_t GetChangeCount() const { return m_changes + m_header.GetChangeCount(); }

    // Media type and subtype in lower case; "text" and "plain" when unknown.
    std::string GetContentType() const;
    std::string GetContentSubtype() const;
    void SetContentType(std::string_view value);
    // From the first ";" of the Content-Type value on, trimmed; "" without one.
    std::string GetContentTypeParameters() const;
    bool IsAttachment() const;
    void SetContentId(std::string_view identifier);
    std::string GetContentId() const;
    std::string GetDispositionFileName() const;
    std::string GetSuggestedFileName() const;
    // The content with its transfer coding undone (base64, quoted-printable), as the
    // bytes of a file: the line feeds of text that was not base64 become CR LF.
    std::string GetDecodedContent() const;
    // Writes the decoded content to a file, replacing it in one step (a symbolic link at
    // the path is replaced, not written through); throws on failure.
    void SaveContentToFile(std::string_view path) const;
    // The longest line of the body as the part writes it, in octets without its line end.
    size_t GetLongestBodyLine() const;
    // Gives the body a transfer encoding whose lines are short, its content kept byte for
    // byte: quoted-printable for a text, base64 for anything else and for a text with a
    // CR that ends no line (which quoted-printable does not keep).
    void EncodeBodyInShortLines();

protected:
    // The stored body, past any override of the body operations.
    std::string_view EntityBody() const { return m_body.View(); }
    void SetEntityBody(std::string_view text);
    void AppendEntityBody(std::string_view text);
    // Reads the body of a text whose header block has been read.
    void ParseEntityBody(std::string_view text, const HeaderBlockBounds &bounds);
    // The body as it goes out: as read, white space at its end included, while unchanged.
    void WriteEntityBody(TextSink &sink) const;
    // Counts a change that GetChangeCount does not see by itself (a container's children).
    void NoteChange() { ++m_changes; }

    CMimeHeader m_header;

private:
    // A change of the body drops the form it was read in.
    void ForgetReadForm();

    BodyText m_body;
    uint64_t m_changes = 0;
    // While the body is as read: how much of it came from the text, and the white space
    // that followed it there (single line feeds).
    size_t m_readBodyLength = std::string::npos;
    std::string m_readTail;
};

// Media type and subtype of a header list, as CMimeEntity gives them.
std::string ContentTypeOf(const CMimeHeader &header);
std::string ContentSubtypeOf(const CMimeHeader &header);
bool IsAttachmentHeader(const CMimeHeader &header);
