// The part parser: classify by the header block, then let the part read the text.
#include "Quillora/Shared/Mime/MimeParser.h"

#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeMultipartAlternative.h"
#include "Quillora/Shared/Mime/MimeMultipartMixed.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/Shared/Mime/MimeText.h"

namespace {

CMimeEntity *NewPartFor(const CMimeHeader &header)
{
    if (IsAttachmentHeader(header))
        return new CMimeAttachment;
    const std::string type = ContentTypeOf(header);
    if (type != "multipart")
        return type == "text" ? static_cast<CMimeEntity *>(new CMimeText) : new CMimeEntity;
    // Deeper than this, received mail is kept as one opaque part with its raw text, so
    // hostile nesting can neither exhaust the stack nor make merging quadratic.
    if (CurrentMultipartNesting() >= kMaxMultipartNesting)
        return new CMimeEntity;
    const std::string subtype = ContentSubtypeOf(header);
    if (subtype == "alternative")
        return new CMimeMultipartAlternative;
    if (subtype == "related")
        return new CMimeMultipartRelated;
    return new CMimeMultipartMixed;
}

} // namespace

CMimeEntityPtr ParseMimePart(std::string_view text)
{
    CMimeHeader header;
    header.Parse(text.substr(0, FindHeaderBlockEnd(text).headerEnd));
    CMimeEntityPtr part(NewPartFor(header));
    part->Parse(text);
    return part;
}
