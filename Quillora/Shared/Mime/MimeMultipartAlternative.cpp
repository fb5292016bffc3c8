// The alternative container's rules for adding parts, setting the text and normalizing.
#include "Quillora/Shared/Mime/MimeMultipartAlternative.h"

#include "Quillora/Shared/Mime/MimeText.h"
#include "Quillora/Shared/Utility/HtmlText.h"

CMimeMultipartAlternative::CMimeMultipartAlternative()
{
    SetContentType("multipart/alternative");
    SetBoundary(MakeBoundary());
}

CMimeMultipartAlternative::~CMimeMultipartAlternative() = default;

bool CMimeMultipartAlternative::AddPart(const CMimeEntityPtr &part)
{
    if (!IsBodyTextPart(part))
        return false;
    // Merge takes the part only if the child is a text of the same subtype, so a second text/plain
    // is joined onto the first after a separator instead of becoming another alternative.
    for (CMimeEntityPtr child : GetParts())
        if (child->Merge(part))
            return true;
    return AppendPart(part);
}

void CMimeMultipartAlternative::SetText(std::string_view text, bool isHtml)
{
    // Old children must go first, or AddPart would merge the new forms into them.
    RemoveAllParts();
    std::string plain, html;
    if (isHtml) {
        html.assign(text);
        HtmlToText(text, &plain);
    } else {
        plain.assign(text);
        TextToHtml(text, &html, false);
    }
    CMimeEntityPtr plainPart(new CMimeText);
    plainPart->SetBody(plain);
    AddPart(plainPart);
    CMimeEntityPtr htmlPart(new CMimeText);
    // A new CMimeText is text/plain; the subtype has to change before AddPart, which would
    // otherwise join the HTML to the plain part.
    htmlPart->SetContentType("text/html");
    htmlPart->SetBody(html);
    AddPart(htmlPart);
}

void CMimeMultipartAlternative::AddPlainTextFromHtml(const CMimeEntityPtr &htmlPart)
{
    if (htmlPart->GetContentType() != "text" || htmlPart->GetContentSubtype() != "html")
        return;
    std::string plain;
    HtmlToText(htmlPart->GetBody(), &plain);
    CMimeEntityPtr plainPart(new CMimeText);
    plainPart->SetBody(plain);
    AddPart(plainPart);
}

void CMimeMultipartAlternative::Normalize()
{
    NormalizeChildren();
    const int html = FindPart("text", "html");
    if (html < 0)
        return;
    // Checked first because AddPart would append the derived text to an existing plain part,
    // doubling it.
    if (FindPart("text", "plain") < 0)
        AddPlainTextFromHtml(GetPart(static_cast<size_t>(html)));
    // A derived plain part lands after its source: [html] becomes [html, plain], then [plain,
    // html] here.
    MoveHtmlPartLast();
}
