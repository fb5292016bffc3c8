// CMimeAttachment: a part whose body holds base64 text of a file. The virtual body
// operations see nothing (an attachment has no message text); the part's own operations
// reach the base64 body directly.
#pragma once

#include "Quillora/Shared/Mime/MimeEntity.h"

class CMimeAttachment : public CMimeEntity
{
public:
    CMimeAttachment() = default;
    ~CMimeAttachment() override;

    std::string GetBody() const override;
    void SetBody(std::string_view text) override;
    void AppendBody(std::string_view text) override;
    void PrependBody(std::string_view text) override;

    // Fills the part from the file: octet-stream type and attachment disposition named
    // after the file, base64 encoding, the file's bytes as body. A file that cannot be
    // opened or read whole throws CVekException; the part is then unchanged.
    void LoadFile(std::string_view path);
};
