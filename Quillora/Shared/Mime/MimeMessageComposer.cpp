// The message composer: HTML documents with file pictures to messages with embedded
// ones and back, message files, priority, recipient and checks before sending.
#include "Quillora/Shared/Mime/MimeMessageComposer.h"

#include "Platform/AsciiCase.h"
#include "Platform/ContentSniffing.h"
#include "Platform/FileUrl.h"
#include "Quillora/Shared/Mime/DataFieldPlaceholders.h"
#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/HtmlPage.h"
#include "Quillora/Shared/Utility/HtmlText.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/TextScanners.h"
#include "Quillora/Shared/Utility/VekException.h"

#include <cstdlib>
#include <memory>

namespace {

// The line numbers that name these checks in the program's internal-error texts.
constexpr int kImageSrcWriteLine = 512;
constexpr int kImageSrcReadLine = 542;
constexpr int kFileUrlLine = 560;
constexpr int kStyleSheetHrefReadLine = 736;
constexpr int kStyleSheetHrefWriteLine = 749;
constexpr int kUnknownPictureTypeLine = 850;

constexpr std::string_view kUnit = "MimeMessageComposer";
constexpr std::string_view kAboutBlank = "about:blank";
constexpr std::string_view kCidScheme = "cid:";

[[noreturn]] void ThrowLastError()
{
    ThrowVekException(GetLastErrorText(), 0);
}

std::string WithoutAboutBlank(std::string source)
{
    if (source.compare(0, kAboutBlank.size(), kAboutBlank) == 0)
        source.erase(0, kAboutBlank.size());
    return source;
}

// The file a picture or style sheet address names, or "" when the address is a URL of
// another kind and stays in the document.
std::string LocalFileOf(const std::string &source, std::string_view baseFolder)
{
    std::string path;
    if (!Platform::PathFromFileUrl(source, &path))
        path = source;
    if (Platform::IsUrl(path))
        return std::string();
    if (Platform::IsRelativePath(path) && !baseFolder.empty())
        path = JoinPath(baseFolder, path);
    return path;
}

// Embeds the file an element refers to; "" when the element is left as it is.
template <class Element, class Get>
std::string EmbedElementFile(CMimeMessage &message, const Element &element, Get get, int readLine,
                             std::string_view baseFolder, const std::string *fixedType)
{
    std::string source;
    if (!get(element, &source))
        ThrowInternalError(kUnit, readLine);
    source = WithoutAboutBlank(std::move(source));
    if (source.empty())
        return std::string();
    const std::string path = LocalFileOf(source, baseFolder);
    if (path.empty())
        return std::string();
    std::string type;
    if (fixedType != nullptr) {
        type = *fixedType;
    } else {
        type = GetImageMimeType(source, path);
        if (type.empty())
            ThrowVekException(source + "\n\n" + InternalErrorText(kUnit, kUnknownPictureTypeLine), 0);
    }
    return message.EmbedImage(path, type);
}

// Writes the part an element's "cid:" address names into the folder; "" when the
// element is left as it is (no "cid:", or a "cid:" that names no part).
template <class Element, class Get>
std::string ExportElementFile(const CMimeMessage &message, const Element &element, Get get, int readLine,
                              std::string_view folder)
{
    std::string source;
    if (!get(element, &source))
        ThrowInternalError(kUnit, readLine);
    source = WithoutAboutBlank(std::move(source));
    if (source.size() <= kCidScheme.size() || !Platform::EqualsNoCase(source.substr(0, kCidScheme.size()), kCidScheme))
        return std::string();
    const std::string identifier = source.substr(kCidScheme.size());
    if (message.FindEmbeddedPart(identifier).IsEmpty())
        return std::string(); // a dangling reference stays; the other pictures are still written
    CreateFolderTree(folder);
    const std::string url = Platform::FileUrlFromPath(GetFullPath(message.SaveEmbeddedImage(identifier, folder)));
    if (url.empty())
        ThrowInternalError(kUnit, kFileUrlLine);
    return url;
}

bool OnlyWhitespaceBetween(std::string_view text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const char c = text[static_cast<size_t>(i)];
        if (c != ' ' && c != '\t' && c != '\n')
            return false;
    }
    return true;
}

} // namespace

std::string MakeHtmlDocument(std::string_view text)
{
    return "<HTML>\n<BODY>\n<DIV>" + std::string(text) + "</DIV>\n</BODY>\n</HTML>";
}

std::string GetImageMimeType(std::string_view url, std::string_view filePath)
{
    const std::string extension = ToLowerAscii(GetFileExtension(url));
    if (extension == "gif")
        return "image/gif";
    if (extension == "jpeg" || extension == "jpg")
        return "image/jpeg";
    if (extension == "png")
        return "image/png";
    if (extension == "bmp")
        return "image/bmp";
    const std::string sniffed = Platform::SniffFileMediaType(filePath);
    return sniffed.compare(0, 6, "image/") == 0 ? sniffed : std::string();
}

CMimeMessageComposer::CMimeMessageComposer() : m_recipientText(RecipientMailingLists().GetToHeader())
{
    Clear();
}

CMimeMessageComposer::CMimeMessageComposer(const CMimeMessage &message, const Recipient &recipient)
    : m_message(message), m_recipientText(recipient.GetToHeader())
{
    SetRecipient(recipient);
}

void CMimeMessageComposer::Clear()
{
    m_message.Parse("From:\n\n");
    m_message.SetBody(MakeHtmlDocument(" "), true);
    m_message.SetTo(m_recipientText);
}

void CMimeMessageComposer::SetPriority(int priority)
{
    m_message.SetHeader("X-Priority", std::to_string(priority));
}

int CMimeMessageComposer::GetPriority() const
{
    const int priority = std::atoi(m_message.GetHeader("X-Priority").c_str());
    return priority == 1 || priority == 5 ? priority : 3;
}

void CMimeMessageComposer::SetRecipient(const Recipient &recipient)
{
    m_message.SetTo(recipient.GetToHeader());
}

CMimeMessageComposer::Recipient *CMimeMessageComposer::GetRecipient() const
{
    return CreateRecipient(m_message.GetTo());
}

CMimeMessageComposer::ValidationResult CMimeMessageComposer::Validate() const
{
    ValidationResult result;
    const std::string from = GetFrom();
    if (TrimText(from).empty())
        result.AddWarning("The From text box may not be empty. This may cause the SMTP server to reject the message. ");
    else if (!ContainsDataField(from) && !IsValidAddressList(from))
        result.AddWarning("The contents of the From text box appear to be badly formed. This may cause the SMTP "
                          "server to reject the message.");
    const std::string cc = GetCC();
    if (!cc.empty() && !ContainsDataField(cc) && !IsValidAddressList(cc))
        result.AddWarning("The contents of the CC text box appear to be badly formed. ");
    const std::unique_ptr<Recipient> recipient(GetRecipient());
    result.Append(recipient->Validate());
    return result;
}

bool CMimeMessageComposer::Load(std::string_view path)
{
    if (!m_message.LoadFromFile(path))
        ThrowVekException("Error loading the message", 0);
    return true;
}

bool CMimeMessageComposer::Save(std::string_view path)
{
    if (!m_message.SaveToFile(path))
        ThrowVekException("Error saving the message", 0);
    return true;
}

void CMimeMessageComposer::LoadPlainTextFile(std::string_view path)
{
    m_message.SetBody(ReadTextFile(path), false);
}

void CMimeMessageComposer::SavePlainTextFile(std::string_view path)
{
    WriteTextFile(m_message.GetPlainText(), path);
}

void CMimeMessageComposer::LoadHtmlFile(std::string_view path)
{
    SetHtml(ReadTextFile(path), GetFolderPath(path));
}

void CMimeMessageComposer::SaveHtmlFile(std::string_view path)
{
    const std::string folder = JoinPath(GetFolderPath(path), RemoveFileExtension(GetFileName(path)) + "_files");
    WriteTextFile(ExportHtml(folder), path);
}

void CMimeMessageComposer::SetHtml(std::string_view html, std::string_view baseFolder)
{
    CHtmlPage page;
    if (!page.Load(html))
        ThrowLastError();
    std::vector<CHtmlImage> images;
    if (!page.GetImages(&images))
        ThrowLastError();
    const auto getSrc = [](const CHtmlImage &image, std::string *src) { return image.GetSrc(src); };
    for (CHtmlImage &image : images) {
        const std::string identifier = EmbedElementFile(m_message, image, getSrc, kImageSrcReadLine, baseFolder, nullptr);
        if (!identifier.empty() && !image.SetSrc(std::string(kCidScheme) + identifier))
            ThrowInternalError(kUnit, kImageSrcWriteLine);
    }
    std::vector<CHtmlStyleSheet> styleSheets;
    if (!page.GetStyleSheets(&styleSheets))
        ThrowLastError();
    const auto getHref = [](const CHtmlStyleSheet &sheet, std::string *href) { return sheet.GetHref(href); };
    const std::string css = "text/css";
    for (CHtmlStyleSheet &sheet : styleSheets) {
        const std::string identifier =
            EmbedElementFile(m_message, sheet, getHref, kStyleSheetHrefReadLine, baseFolder, &css);
        if (!identifier.empty() && !sheet.SetHref(std::string(kCidScheme) + identifier))
            ThrowInternalError(kUnit, kStyleSheetHrefWriteLine);
    }
    std::string document;
    if (!page.GetHtml(&document))
        ThrowLastError();
    m_message.SetBody(document, true);
}

std::string CMimeMessageComposer::ExportHtml(std::string_view folder) const
{
    CHtmlPage page;
    if (!page.Load(m_message.GetBody()))
        ThrowLastError();
    std::vector<CHtmlImage> images;
    if (!page.GetImages(&images))
        ThrowLastError();
    const auto getSrc = [](const CHtmlImage &image, std::string *src) { return image.GetSrc(src); };
    for (CHtmlImage &image : images) {
        const std::string url = ExportElementFile(m_message, image, getSrc, kImageSrcReadLine, folder);
        if (!url.empty() && !image.SetSrc(url))
            ThrowInternalError(kUnit, kImageSrcWriteLine);
    }
    std::vector<CHtmlStyleSheet> styleSheets;
    if (!page.GetStyleSheets(&styleSheets))
        ThrowLastError();
    const auto getHref = [](const CHtmlStyleSheet &sheet, std::string *href) { return sheet.GetHref(href); };
    for (CHtmlStyleSheet &sheet : styleSheets) {
        const std::string url = ExportElementFile(m_message, sheet, getHref, kStyleSheetHrefReadLine, folder);
        if (!url.empty() && !sheet.SetHref(url))
            ThrowInternalError(kUnit, kStyleSheetHrefWriteLine);
    }
    std::string document;
    if (!page.GetHtml(&document))
        ThrowLastError();
    return document;
}

void CMimeMessageComposer::ConvertToHtml()
{
    if (!m_message.IsPlainText())
        return;
    std::string fragment;
    if (TextToHtml(m_message.GetBody(), &fragment, true))
        SetHtml(MakeHtmlDocument(fragment), "");
}

bool CMimeMessageComposer::IsBodyEmpty() const
{
    const std::string body = m_message.GetBody();
    if (body == MakeHtmlDocument(" "))
        return true;
    int openStart = 0, openEnd = 0;
    if (FindHtmlTag(body, "body", &openStart, &openEnd)) {
        int closeStart = 0, closeEnd = 0;
        if (FindHtmlTag(body, "/body", &closeStart, &closeEnd))
            return OnlyWhitespaceBetween(body, openEnd, closeStart);
        return static_cast<size_t>(openEnd) == body.size();
    }
    return body.empty();
}
