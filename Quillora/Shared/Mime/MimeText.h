// CMimeText: a part holding the readable text of a message, either plain or HTML. The body
// is kept in its transfer encoding and handed out decoded (and converted to UTF-8 from a
// foreign charset); every new text chooses between 7bit and quoted-printable, and a text
// that holds 8-bit bytes declares charset=utf-8.
#pragma once

#include "Quillora/Shared/Mime/MimeEntity.h"

#include <functional>

// A line of 72 or more characters (CR and LF end lines) or a byte above 127.
bool NeedsQuotedPrintable(std::string_view text);

class CMimeText : public CMimeEntity
{
public:
    using BodyTransform = std::function<void(std::string &text, bool isHtml)>;

    // Starts with no body, typed as "text/plain" and encoded as "7bit".
    CMimeText();
    ~CMimeText() override;

    // Joins another text part of the same subtype (plain or html) after a separator.
    bool Merge(const CMimeEntityPtr &other) override;
    std::string GetBody() const override;
    void SetBody(std::string_view text) override;
    // Quoted-printable text added to the stored body; the encoding header stays.
    void AppendBody(std::string_view text) override;
    void PrependBody(std::string_view text) override;

    // The decoded body through the transform, then stored again with SetBody.
    bool TransformBody(const BodyTransform &transform);

private:
    // Appends decoded text by encoding only the new piece; false when the stored form
    // does not allow it (the caller then re-encodes the whole text).
    bool AppendEncodedText(std::string_view addition);
};
