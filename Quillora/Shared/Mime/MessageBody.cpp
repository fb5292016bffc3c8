// The message body operations of CMimeMessage: reading and replacing the text, footers
// and headers added to it, the reduction to plain text, and embedded pictures.
#include "Quillora/Shared/Mime/MessageBody.h"

#include "Platform/AsciiCase.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipartAlternative.h"
#include "Quillora/Shared/Mime/MimeMultipartMixed.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/Shared/Mime/MimeText.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/HtmlText.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Attempts at a free name before the folder counts as unusable.
constexpr int kMaxUniqueNameAttempts = 10000;

// Null for a part that is no multipart. The pointer is only borrowed from the entity pointer,
// which must outlive its use.
CMimeMultipart *AsMultipart(const CMimeEntityPtr &part)
{
    return dynamic_cast<CMimeMultipart *>(part.Get());
}

CMimeEntityPtr NewPlainTextPart(std::string_view text)
{
    CMimeEntityPtr plain(new CMimeText);
    plain->SetBody(text);
    return plain;
}

std::string BodyOfFirst(const CMimeEntityPtr &root, std::string_view subtype)
{
    const CMimeEntityPtr part = CMimeMessage::FindPart(root, "text", subtype, false);
    return part.IsEmpty() ? std::string() : part->GetBody();
}

} // namespace

// Prefers an existing plain part and converts HTML only when there is none.
std::string GetPlainTextOfPart(const CMimeEntityPtr &part)
{
    const CMimeEntityPtr plain = CMimeMessage::FindPart(part, "text", "plain", false);
    if (!plain.IsEmpty())
        return plain->GetBody();
    const CMimeEntityPtr html = CMimeMessage::FindPart(part, "text", "html", false);
    std::string text;
    // Whatever a failed conversion left in the text is dropped, so the caller gets either the full
    // conversion or nothing.
    if (!html.IsEmpty() && !HtmlToText(html->GetBody(), &text))
        text.clear();
    return text;
}

// An empty pointer stands for failure, which lets ConvertToPlainText give up before it has changed
// the message.
CMimeEntityPtr HtmlPartToTextPart(const CMimeEntityPtr &part)
{
    std::string text;
    if (part.IsEmpty() || !HtmlToText(part->GetBody(), &text))
        return CMimeEntityPtr();
    return NewPlainTextPart(text);
}

// Makes a new part only when it has to convert HTML. Unlike GetPlainTextOfPart, it lets the caller
// tell a failed conversion (an empty pointer) from a text that is empty.
CMimeEntityPtr FindPlainTextPart(const CMimeEntityPtr &part)
{
    CMimeEntityPtr plain = CMimeMessage::FindPart(part, "text", "plain", false);
    if (!plain.IsEmpty())
        return plain;
    const CMimeEntityPtr html = CMimeMessage::FindPart(part, "text", "html", false);
    return html.IsEmpty() ? CMimeEntityPtr() : HtmlPartToTextPart(html);
}

std::string NewContentId()
{
    return FormatNewGuid(kGuidBoundaryFormat);
}

std::string SafeFileNameFromMessage(std::string_view name)
{
    // GetFileName keeps the last component of either separator and stops at a NUL.
    std::string last = GetFileName(name);
    while (!last.empty() && (last.back() == '/' || last.back() == '\\'))
        last.pop_back();
    last = GetFileName(last);
    std::string safe;
    safe.reserve(last.size());
    // Control bytes and DEL are dropped, while bytes from 0x80 up stay, so UTF-8 names survive.
    // Without the cast those bytes would be negative where char is signed, and would be dropped
    // too.
    for (char c : last)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            safe.push_back(c);
    // Tested after the filtering, because dropping a control byte from between two dots leaves
    // "..", which names a folder.
    if (safe.empty() || safe == "." || safe == "..")
        safe = "picture";
    return safe;
}

// Creates an empty file under the first free name and returns its path, so the name is taken
// before the caller writes the content. For "cat.png" the names tried are "cat.png", "cat-2.png",
// "cat-3.png" and so on.
std::string CreateUniqueNamedFile(std::string_view folder, std::string_view safeName)
{
    const std::string stem = RemoveFileExtension(safeName);
    const std::string extension = GetFileExtension(safeName);
    for (int attempt = 1; attempt <= kMaxUniqueNameAttempts; ++attempt) {
        std::string name = attempt == 1 ? std::string(safeName) : stem + "-" + std::to_string(attempt);
        if (attempt > 1 && !extension.empty())
            name += "." + extension;
        const std::string path = JoinPath(folder, name);
        // O_EXCL with O_NOFOLLOW: an entry of that name, a symbolic link included, is
        // passed over and never written through.
        const int fd = ::open(ToSystemPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a name already in use is worth another attempt; other errors, such as a missing
        // folder, are reported at once.
        if (errno != EEXIST) {
            Platform::PlatformErrorFromErrno(errno, true);
            ThrowSaveFileError(path);
        }
    }
    // Every attempt met an existing name, so that error is set explicitly. ThrowSaveFileError must
    // not return, as no path follows it.
    Platform::PlatformErrorFromErrno(EEXIST, true);
    ThrowSaveFileError(JoinPath(folder, safeName));
}

std::string CMimeMessage::GetBody() const
{
    const CMimeEntityPtr html = FindPart(m_root, "text", "html", false);
    if (!html.IsEmpty())
        return html->GetBody();
    return BodyOfFirst(m_root, "plain");
}

std::string CMimeMessage::GetPlainText() const
{
    // Narrowing the search to the alternative part keeps a plain text part elsewhere in the
    // message from being taken for the body.
    const CMimeEntityPtr alternative = FindPart(m_root, "multipart", "alternative", false);
    return GetPlainTextOfPart(alternative.IsEmpty() ? m_root : alternative);
}

// Agrees with GetBody, which prefers HTML: when this is false, GetBody returns HTML.
// PrepareAddition relies on that.
bool CMimeMessage::IsPlainText() const
{
    return FindPart(m_root, "text", "html", false).IsEmpty();
}

bool CMimeMessage::IsRootOfType(std::string_view type, std::string_view subtype) const
{
    return !m_root.IsEmpty() && Platform::EqualsNoCase(m_root->GetContentType(), type) &&
           Platform::EqualsNoCase(m_root->GetContentSubtype(), subtype);
}

void CMimeMessage::SetBody(std::string_view text, bool isHtml)
{
    CMimeMultipart *multipart = AsMultipart(m_root);
    if (multipart != nullptr) {
        // Plain text replaces an alternative as a whole, since its HTML version would no longer
        // match. Other multiparts, and an alternative given HTML, keep their root and take the
        // text through SetText.
        if (dynamic_cast<CMimeMultipartAlternative *>(multipart) != nullptr && !isHtml) {
            m_attachments.clear();
            ReplaceRoot(NewPlainTextPart(text));
        } else {
            multipart->SetText(text, isHtml);
        }
    } else if (m_root.IsEmpty() || (dynamic_cast<CMimeText *>(m_root.Get()) != nullptr && !m_root->IsAttachment())) {
        // The root is missing or is itself the body text, so nothing in it needs keeping.
        if (isHtml) {
            CMimeEntityPtr alternative(new CMimeMultipartAlternative);
            AsMultipart(alternative)->SetText(text, true);
            ReplaceRoot(alternative);
        } else {
            ReplaceRoot(NewPlainTextPart(text));
        }
    } else {
        // The root is other content, such as a lone attachment, and moves into a new mixed
        // container beside the text. oldRoot keeps hold of it meanwhile, and its headers are
        // stripped only after ReplaceRoot has seen them complete.
        CMimeEntityPtr mixed(new CMimeMultipartMixed);
        CMimeEntityPtr oldRoot = m_root;
        ReplaceRoot(mixed);
        oldRoot->RemoveNonContentHeaders();
        AsMultipart(mixed)->AddPart(oldRoot);
        AsMultipart(mixed)->SetText(text, isHtml);
    }
    Normalize();
}

namespace {

// Steps 1 to 4 of adding a footer or header: the body and the addition in the form of
// the result, and the separator between them.
struct BodyAddition
{
    std::string body;
    std::string addition;
    // Views a string literal, so it stays valid after PrepareAddition returns.
    std::string_view separator;
    bool htmlResult;
};

BodyAddition PrepareAddition(const CMimeMessage &message, std::string_view text, bool isHtml)
{
    BodyAddition result{message.GetBody(), std::string(text), "\n", false};
    const bool plainMessage = message.IsPlainText();
    // One HTML side is enough to make the result HTML, and the plain side is then converted. A
    // plain message given an HTML footer therefore becomes an HTML message.
    result.htmlResult = isHtml || !plainMessage;
    if (plainMessage && isHtml) {
        std::string document;
        TextToHtml(result.body, &document, false);
        result.body = std::move(document);
    } else if (!plainMessage && !isHtml) {
        std::string fragment;
        // The last argument is true here because the addition goes inside existing HTML; the body
        // above, which becomes the whole text, is converted with false.
        TextToHtml(text, &fragment, true);
        result.addition = std::move(fragment);
    }
    if (result.htmlResult)
        result.separator = "<BR>\n";
    return result;
}

} // namespace

void CMimeMessage::AppendToBody(std::string_view text, bool isHtml)
{
    BodyAddition work = PrepareAddition(*this, text, isHtml);
    const std::string inserted = std::string(work.separator) + work.addition;
    int start = 0, end = 0;
    // Inserting at the start of the closing body tag keeps the footer inside the document; without
    // that tag it goes at the very end.
    if (FindHtmlTag(work.body, "/body", &start, &end))
        work.body.insert(static_cast<size_t>(start), inserted);
    else
        work.body += inserted;
    SetBody(work.body, work.htmlResult);
}

void CMimeMessage::PrependToBody(std::string_view text, bool isHtml)
{
    BodyAddition work = PrepareAddition(*this, text, isHtml);
    const std::string inserted = work.addition + std::string(work.separator);
    int start = 0, end = 0;
    // The end of the opening body tag is used, so the header lands after the tag and its
    // attributes.
    if (FindHtmlTag(work.body, "body", &start, &end))
        work.body.insert(static_cast<size_t>(end), inserted);
    else
        work.body.insert(0, inserted);
    SetBody(work.body, work.htmlResult);
}

// True means that the body is now plain text, also when it already was and nothing changed.
bool CMimeMessage::ConvertToPlainText()
{
    if (m_root.IsEmpty())
        return false;
    if (IsRootOfType("text", "plain"))
        return true;
    if (IsRootOfType("text", "html")) {
        const CMimeEntityPtr plain = HtmlPartToTextPart(m_root);
        if (plain.IsEmpty())
            return false;
        ReplaceRoot(plain);
        return true;
    }
    CMimeMultipart *container = AsMultipart(m_root);
    if (container != nullptr && IsRootOfType("multipart", "mixed")) {
        if (container->GetPartCount() == 0)
            return false;
        // Only the first part is treated as the body; the parts after it, such as attachments,
        // stay in the container.
        const CMimeEntityPtr first = container->GetPart(0);
        const std::string type = first->GetContentType(), subtype = first->GetContentSubtype();
        CMimeEntityPtr replacement;
        if (type == "text" && subtype == "plain")
            return true;
        if (type == "text" && subtype == "html")
            replacement = HtmlPartToTextPart(first);
        else if (type == "multipart" && (subtype == "alternative" || subtype == "related"))
            replacement = FindPlainTextPart(first);
        // Checked before the first part is removed, so a failed conversion leaves the message as
        // it was. A first part of another type also ends here.
        if (replacement.IsEmpty())
            return false;
        container->RemovePart(0);
        if (!container->AddPart(replacement))
            return false;
        container->Normalize();
        return true;
    }
    if (container != nullptr && (IsRootOfType("multipart", "alternative") || IsRootOfType("multipart", "related"))) {
        const CMimeEntityPtr plain = FindPlainTextPart(m_root);
        if (plain.IsEmpty())
            return false;
        // The plain part becomes the whole message; the HTML version and any embedded pictures go
        // with the old root.
        ReplaceRoot(plain);
        return true;
    }
    return false;
}

// Puts a related container around the present body, so that pictures can be added beside it, and
// returns it already placed in the message.
CMimeEntityPtr CMimeMessage::CreateRelatedPart()
{
    CMimeEntityPtr related(new CMimeMultipartRelated);
    CMimeMultipart &container = *AsMultipart(related);
    CMimeMultipart *mixed = AsMultipart(m_root);
    if (mixed != nullptr && IsRootOfType("multipart", "mixed")) {
        const int alternative = mixed->FindPart("multipart", "alternative");
        if (alternative >= 0) {
            // The child is held before its removal, because afterwards the index no longer stands
            // for it.
            const CMimeEntityPtr child = mixed->GetPart(static_cast<size_t>(alternative));
            mixed->RemovePart(static_cast<size_t>(alternative));
            container.AddPart(child);
        }
        mixed->AddPart(related);
        // The related part now carries the body, so it moves to the front, where
        // ConvertToPlainText expects the body.
        mixed->MovePartToFront(mixed->GetPartCount() - 1);
        return related;
    }
    CMimeEntityPtr oldRoot = m_root;
    ReplaceRoot(related);
    if (!oldRoot.IsEmpty()) {
        oldRoot->RemoveNonContentHeaders();
        container.AddPart(oldRoot);
        // The type parameter of a related container names the type of its main part, here the old
        // root.
        container.SetTypeParameter(oldRoot->GetContentType(), oldRoot->GetContentSubtype());
    }
    return related;
}

std::string CMimeMessage::EmbedImage(std::string_view filePath, std::string_view contentType)
{
    CMimeEntityPtr picture(new CMimeAttachment);
    // Loading comes before any change to the message, so a file that cannot be read leaves the
    // message untouched. The content type is set afterwards so that the caller's value stands.
    static_cast<CMimeAttachment &>(*picture.Get()).LoadFile(filePath);
    picture->SetContentType(contentType);
    const std::string identifier = NewContentId();
    picture->SetContentId(identifier);
    // A second picture joins the related part made for the first.
    CMimeEntityPtr related = FindPart(m_root, "multipart", "related", false);
    if (related.IsEmpty())
        related = CreateRelatedPart();
    AsMultipart(related)->AddPart(picture);
    return identifier;
}

CMimeEntityPtr CMimeMessage::FindEmbeddedPart(std::string_view contentId) const
{
    const CMimeEntityPtr related = FindPart(m_root, "multipart", "related", false);
    const CMimeMultipart *container = AsMultipart(related);
    if (container == nullptr)
        return CMimeEntityPtr();
    // Looks only at direct children of the related part that was found. The identifier must match
    // exactly, including case, and the first match wins.
    for (const auto &child : container->GetParts())
        if (dynamic_cast<const CMimeAttachment *>(child.Get()) != nullptr && child->GetContentId() == contentId)
            return child;
    return CMimeEntityPtr();
}

std::string CMimeMessage::SaveEmbeddedImage(std::string_view contentId, std::string_view folder) const
{
    const CMimeEntityPtr part = FindEmbeddedPart(contentId);
    if (part.IsEmpty())
        ThrowVekException("Image not found.", 0);
    const std::string name = part->GetSuggestedFileName();
    if (name.empty())
        ThrowVekException("Unable to save the image.", 0);
    // The name comes from the message: it may hold folders, "..", control bytes, or the
    // name of a file already written for another picture.
    const std::string path = CreateUniqueNamedFile(folder, SafeFileNameFromMessage(name));
    // The file already exists, empty, under the name reserved above. That name may differ from the
    // suggested one, so callers must use the returned path.
    part->SaveContentToFile(path);
    return path;
}
