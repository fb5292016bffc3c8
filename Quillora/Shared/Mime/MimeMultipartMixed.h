// CMimeMultipartMixed: the message text first (one text part or an alternative), other
// parts next, attachments last. Every multipart subtype the program does not know is
// read as this kind.
#pragma once

#include "Quillora/Shared/Mime/MimeMultipart.h"

class CMimeMultipartMixed : public CMimeMultipart
{
public:
    // Content-Type "multipart/mixed" with a fresh boundary.
    CMimeMultipartMixed();
    ~CMimeMultipartMixed() override;

    void Normalize() override;
    // A body text part goes into an alternative (made when a second text arrives);
    // anything else is appended.
    bool AddPart(const CMimeEntityPtr &part) override;
    void SetText(std::string_view text, bool isHtml) override;
};
