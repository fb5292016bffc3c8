// The related container: pictures as attachment parts, unreferenced ones dropped.
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"

#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeParser.h"

CMimeMultipartRelated::CMimeMultipartRelated()
{
    SetContentType("multipart/related");
    SetBoundary(MakeBoundary());
}

CMimeMultipartRelated::~CMimeMultipartRelated() = default;

void CMimeMultipartRelated::SetText(std::string_view text, bool isHtml)
{
    // The new text has to be in place before the cleanup, which looks for references in the
    // current children.
    CMimeMultipartMixed::SetText(text, isHtml);
    RemoveUnreferencedAttachments();
}

CMimeEntityPtr CMimeMultipartRelated::CreatePart(std::string_view text)
{
    CMimeHeader header;
    header.Parse(text.substr(0, FindHeaderBlockEnd(text).headerEnd));
    // ParseMimePart would make an image without an attachment header a bare CMimeEntity, so images
    // are caught here; the header is parsed only to choose the class.
    if (ContentTypeOf(header) == "image") {
        CMimeEntityPtr picture(new CMimeAttachment);
        picture->Parse(text);
        return picture;
    }
    return ParseMimePart(text);
}
