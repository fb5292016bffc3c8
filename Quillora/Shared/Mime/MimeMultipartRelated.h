// CMimeMultipartRelated: an HTML text with the pictures it shows. It follows the mixed
// rules; every image child it reads becomes an attachment part, and setting a new text
// drops the pictures the text no longer references.
#pragma once

#include "Quillora/Shared/Mime/MimeMultipartMixed.h"

class CMimeMultipartRelated : public CMimeMultipartMixed
{
public:
    // Content-Type "multipart/related" with a fresh boundary.
    CMimeMultipartRelated();
    ~CMimeMultipartRelated() override;

    void SetText(std::string_view text, bool isHtml) override;
    CMimeEntityPtr CreatePart(std::string_view text) override;
};
