// The mixed container's rules (also those of the related container).
#include "Quillora/Shared/Mime/MimeMultipartMixed.h"

#include "Quillora/Shared/Mime/MimeMultipartAlternative.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/Shared/Mime/MimeText.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

// The line numbers that name these checks in the program's internal-error texts.
constexpr int kRelatedOfWrongClassLine = 213;
constexpr int kAlternativeOfWrongClassLine = 233;

} // namespace

CMimeMultipartMixed::CMimeMultipartMixed()
{
    SetContentType("multipart/mixed");
    SetBoundary(MakeBoundary());
}

CMimeMultipartMixed::~CMimeMultipartMixed() = default;

bool CMimeMultipartMixed::AddPart(const CMimeEntityPtr &part)
{
    if (!IsBodyTextPart(part))
        return AppendPart(part);
    bool sawBodyText = false;
    for (const auto &child : GetParts()) {
        if (auto *alternative = dynamic_cast<CMimeMultipartAlternative *>(child.Get())) {
            if (alternative->AddPart(part))
                return true;
        } else if (!sawBodyText && IsBodyTextPart(child)) {
            sawBodyText = true; // reading the headers once is enough
        }
    }
    if (!sawBodyText)
        return AppendPart(part);
    CMimeEntityPtr alternative(new CMimeMultipartAlternative);
    auto &container = static_cast<CMimeMultipartAlternative &>(*alternative.Get());
    MoveBodyTextPartsTo(container);
    if (!container.AddPart(part))
        return false;
    AddPart(alternative);
    return true;
}

void CMimeMultipartMixed::Normalize()
{
    NormalizeChildren();
    for (size_t i = GetPartCount(); i-- > 0;) {
        // The child leaves the list before its children are added: otherwise a text in
        // it could be offered to (and merged into) the very part being taken apart.
        CMimeEntityPtr child = GetPart(i);
        // Only a child that may be merged leaves the list: taking out and putting back
        // every child would make this loop quadratic in the number of children.
        const auto *multipart = dynamic_cast<const CMimeMultipart *>(child.Get());
        if (multipart == nullptr || !CanMerge(*multipart))
            continue;
        RemovePart(i);
        if (!Merge(child))
            InsertPart(i, child);
    }
    const int alternativeIndex = FindPart("multipart", "alternative");
    auto *alternative = alternativeIndex < 0
                            ? nullptr
                            : dynamic_cast<CMimeMultipartAlternative *>(GetPart(static_cast<size_t>(alternativeIndex)).Get());
    if (alternative != nullptr) {
        MoveBodyTextPartsTo(*alternative);
        alternative->Normalize();
    } else {
        const int html = FindPart("text", "html");
        const int plain = FindPart("text", "plain");
        if (html >= 0 && plain < 0) {
            MovePartToFront(static_cast<size_t>(html));
        } else if (html >= 0) {
            CMimeEntityPtr created(new CMimeMultipartAlternative);
            AddPart(created);
            auto &container = static_cast<CMimeMultipartAlternative &>(*created.Get());
            MoveBodyTextPartsTo(container);
            container.Normalize();
        } else if (plain >= 0) {
            MovePartToFront(static_cast<size_t>(plain));
        }
    }
    MoveAttachmentsToEnd();
}

void CMimeMultipartMixed::SetText(std::string_view text, bool isHtml)
{
    const int related = FindPart("multipart", "related");
    if (related >= 0) {
        auto *part = dynamic_cast<CMimeMultipartRelated *>(GetPart(static_cast<size_t>(related)).Get());
        if (part == nullptr)
            ThrowInternalError("mimemultipartmixed", kRelatedOfWrongClassLine);
        part->SetText(text, isHtml);
        // The related child now holds the text: a text of this container's own (a plain
        // text that stood beside the pictures' container) would be a second, stale body.
        for (size_t i = GetPartCount(); i-- > 0;)
            if (IsBodyTextPart(GetPart(i)))
                RemovePart(i);
        return;
    }
    const auto removeFirst = [this](std::string_view type, std::string_view subtype) {
        const int index = FindPart(type, subtype);
        if (index >= 0)
            RemovePart(static_cast<size_t>(index));
    };
    if (!isHtml) {
        removeFirst("multipart", "alternative");
        removeFirst("text", "plain");
        removeFirst("text", "html");
        CMimeEntityPtr plain(new CMimeText);
        plain->SetBody(text);
        AddPart(plain);
        return;
    }
    const int alternativeIndex = FindPart("multipart", "alternative");
    if (alternativeIndex >= 0) {
        auto *alternative =
            dynamic_cast<CMimeMultipartAlternative *>(GetPart(static_cast<size_t>(alternativeIndex)).Get());
        if (alternative == nullptr)
            ThrowInternalError("mimemultipartmixed", kAlternativeOfWrongClassLine);
        alternative->SetText(text, true);
        return;
    }
    removeFirst("text", "plain");
    removeFirst("text", "html");
    CMimeEntityPtr created(new CMimeMultipartAlternative);
    static_cast<CMimeMultipartAlternative &>(*created.Get()).SetText(text, true);
    AddPart(created);
    const int index = FindPart("multipart", "alternative");
    if (index >= 0)
        MovePartToFront(static_cast<size_t>(index));
    SetTypeParameter("multipart", "alternative");
}
