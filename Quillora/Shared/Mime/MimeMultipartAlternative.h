// CMimeMultipartAlternative: the two forms of one message text, plain first and HTML
// last; an HTML text always gets a plain form beside it when normalized.
#pragma once

#include "Quillora/Shared/Mime/MimeMultipart.h"

class CMimeMultipartAlternative : public CMimeMultipart
{
public:
    // Content-Type "multipart/alternative" with a fresh boundary.
    CMimeMultipartAlternative();
    ~CMimeMultipartAlternative() override;

    void Normalize() override;
    // Only body text parts: merged into a text child of the same subtype, else appended.
    bool AddPart(const CMimeEntityPtr &part) override;
    // Replaces the children by a plain and an HTML form of the text.
    void SetText(std::string_view text, bool isHtml) override;

    // Adds a text/plain part made from an HTML part's text.
    void AddPlainTextFromHtml(const CMimeEntityPtr &htmlPart);
};
