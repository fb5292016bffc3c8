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
#include <functional>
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

// The text is that of the last recorded error, so call this straight after the page call that
// failed, before another call can replace it.
[[noreturn]] void ThrowLastError()
{
    ThrowVekException(GetLastErrorText(), 0);
}

// Cuts one leading "about:blank" and matches its case exactly: "about:blankpic.gif" becomes
// "pic.gif". A shorter or different address comes back unchanged.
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
    // A "file:" URL has to become a path before the URL test below, which turns away the addresses
    // that are still URLs.
    if (!Platform::PathFromFileUrl(source, &path))
        path = source;
    if (Platform::IsUrl(path))
        return std::string();
    // With an empty base folder a relative path stays as it is; with "C:/mail" the address
    // "pics/a.gif" is looked up under that folder.
    if (Platform::IsRelativePath(path) && !baseFolder.empty())
        path = JoinPath(baseFolder, path);
    return path;
}

using ReferenceRewrite = std::function<std::string(const std::string &source, bool isStyleSheet)>;

// Every picture's src and every style sheet's href (without a leading "about:blank")
// goes through rewrite, which answers the new address or "" to leave the element as it
// is; the page's HTML afterwards.
std::string RewriteReferences(std::string_view html, const ReferenceRewrite &rewrite)
{
    CHtmlPage page;
    if (!page.Load(html))
        ThrowLastError();
    std::vector<CHtmlImage> images;
    if (!page.GetImages(&images))
        ThrowLastError();
    for (CHtmlImage &image : images) {
        std::string source;
        if (!image.GetSrc(&source))
            ThrowInternalError(kUnit, kImageSrcReadLine);
        // The shortened address is only what rewrite sees. When it answers "", nothing is written
        // back and the element keeps its original text, "about:blank" included.
        const std::string address = rewrite(WithoutAboutBlank(std::move(source)), false);
        if (!address.empty() && !image.SetSrc(address))
            ThrowInternalError(kUnit, kImageSrcWriteLine);
    }
    std::vector<CHtmlStyleSheet> styleSheets;
    if (!page.GetStyleSheets(&styleSheets))
        ThrowLastError();
    for (CHtmlStyleSheet &sheet : styleSheets) {
        std::string source;
        if (!sheet.GetHref(&source))
            ThrowInternalError(kUnit, kStyleSheetHrefReadLine);
        const std::string address = rewrite(WithoutAboutBlank(std::move(source)), true);
        if (!address.empty() && !sheet.SetHref(address))
            ThrowInternalError(kUnit, kStyleSheetHrefWriteLine);
    }
    // The HTML is read back only after both loops, so an exception on the way yields no
    // half-rewritten document.
    std::string document;
    if (!page.GetHtml(&document))
        ThrowLastError();
    return document;
}

// Embeds the local file an address names and answers its "cid:" address; "" for an
// empty address or a URL of another kind.
std::string EmbedReferencedFile(CMimeMessage &message, const std::string &source, std::string_view baseFolder,
                                bool isStyleSheet)
{
    if (source.empty())
        return std::string();
    const std::string path = LocalFileOf(source, baseFolder);
    if (path.empty())
        return std::string();
    // Style sheets get this type without a look at the file; only pictures can fail for want of a
    // known type.
    std::string type = "text/css";
    if (!isStyleSheet) {
        // The address supplies the extension and the resolved path the bytes, as the address may
        // be relative or a URL that cannot be opened directly.
        type = GetImageMimeType(source, path);
        if (type.empty())
            ThrowVekException(source + "\n\n" + InternalErrorText(kUnit, kUnknownPictureTypeLine), 0);
    }
    return std::string(kCidScheme) + message.EmbedImage(path, type);
}

// Writes the part a "cid:" address names into the folder and answers the file's URL;
// "" for any other address and for a "cid:" that names no part (it stays as it is and
// the other parts are still written).
std::string ExportReferencedPart(const CMimeMessage &message, const std::string &source, std::string_view folder)
{
    // A bare "cid:" without an identifier is turned away here too, and the scheme matches in any
    // case: "CID:abc" gives the identifier "abc".
    if (source.size() <= kCidScheme.size() || !Platform::EqualsNoCase(source.substr(0, kCidScheme.size()), kCidScheme))
        return std::string();
    const std::string identifier = source.substr(kCidScheme.size());
    // Looking the part up before creating the folder means that a message without embedded parts
    // leaves no empty folder behind.
    if (message.FindEmbeddedPart(identifier).IsEmpty())
        return std::string();
    CreateFolderTree(folder);
    // SaveEmbeddedImage answers the path it wrote, which is relative when the folder is; a "file:"
    // URL needs the full path.
    const std::string url = Platform::FileUrlFromPath(GetFullPath(message.SaveEmbeddedImage(identifier, folder)));
    if (url.empty())
        ThrowInternalError(kUnit, kFileUrlLine);
    return url;
}

// Looks at the half-open range from `from` up to but not including `to`; an empty range counts as
// white space only.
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
    // A known extension decides without opening the file, and "Photo.JPG" counts as "jpg". The
    // bytes are read only for other extensions or none.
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
    // The 6 is the length of "image/". A file recognised as something else, such as "text/html",
    // gives "", which EmbedReferencedFile turns into an exception.
    return sniffed.compare(0, 6, "image/") == 0 ? sniffed : std::string();
}

CMimeMessageComposer::CMimeMessageComposer() : m_recipientText(RecipientMailingLists().GetToHeader())
{
    // Clear reads m_recipientText, so that member must be set by the initializer list before this
    // call.
    Clear();
}

CMimeMessageComposer::CMimeMessageComposer(const CMimeMessage &message, const Recipient &recipient)
    : m_message(message), m_recipientText(recipient.GetToHeader())
{
    // The copied message still carries its own To header, which the given recipient replaces.
    SetRecipient(recipient);
}

// Parse starts the message afresh from a bare From header, so the body and To must be set after
// it. To returns to the recipient given at construction, since SetRecipient changes the message
// header but not m_recipientText.
void CMimeMessageComposer::Clear()
{
    m_message.Parse("From:\n\n");
    m_message.SetBody(MakeHtmlDocument(" "), true);
    m_message.SetTo(m_recipientText);
}

void CMimeMessageComposer::SetPriority(int priority)
{
    // The number is stored unchecked: a 2 goes into the header as "2", yet GetPriority reports it
    // as 3.
    m_message.SetHeader("X-Priority", std::to_string(priority));
}

int CMimeMessageComposer::GetPriority() const
{
    // atoi reads only the leading digits, so "1 (Highest)" gives 1, while a missing header or
    // plain words give 0 and end up as 3.
    const int priority = std::atoi(m_message.GetHeader("X-Priority").c_str());
    return priority == 1 || priority == 5 ? priority : 3;
}

void CMimeMessageComposer::SetRecipient(const Recipient &recipient)
{
    m_message.SetTo(recipient.GetToHeader());
}

CMimeMessageComposer::Recipient *CMimeMessageComposer::GetRecipient() const
{
    // Built anew from the To header at each call, so it reflects the latest SetRecipient, Load or
    // Clear. The caller must delete it.
    return CreateRecipient(m_message.GetTo());
}

CMimeMessageComposer::ValidationResult CMimeMessageComposer::Validate() const
{
    ValidationResult result;
    const std::string from = GetFrom();
    // A From of blanks alone gets this warning and not the second one. A From or CC with a data
    // field skips the address check.
    if (TrimText(from).empty())
        result.AddWarning("The From text box may not be empty. This may cause the SMTP server to reject the message. ");
    else if (!ContainsDataField(from) && !IsValidAddressList(from))
        result.AddWarning("The contents of the From text box appear to be badly formed. This may cause the SMTP "
                          "server to reject the message.");
    const std::string cc = GetCC();
    if (!cc.empty() && !ContainsDataField(cc) && !IsValidAddressList(cc))
        result.AddWarning("The contents of the CC text box appear to be badly formed. ");
    // The unique_ptr takes over the new recipient and frees it on return. Its findings come last,
    // which is also the order in which Confirm shows them.
    const std::unique_ptr<Recipient> recipient(GetRecipient());
    result.Append(recipient->Validate());
    return result;
}

bool CMimeMessageComposer::Load(std::string_view path)
{
    // Failure arrives as an exception, so the result is true whenever the call returns; Save works
    // the same way.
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
    // The file's own folder is the base, so relative picture addresses resolve as they would for
    // the page on disk.
    SetHtml(ReadTextFile(path), GetFolderPath(path));
}

void CMimeMessageComposer::SaveHtmlFile(std::string_view path)
{
    // For "out/news.html" the folder is "out/news_files". ExportHtml finishes before WriteTextFile
    // starts, so when the export throws, the HTML file has not been touched.
    const std::string folder = JoinPath(GetFolderPath(path), RemoveFileExtension(GetFileName(path)) + "_files");
    WriteTextFile(ExportHtml(folder), path);
}

void CMimeMessageComposer::SetHtml(std::string_view html, std::string_view baseFolder)
{
    // The lambda adds parts to m_message while the page is being rewritten; the body is replaced
    // only once every reference has been handled.
    const std::string document = RewriteReferences(html, [&](const std::string &source, bool isStyleSheet) {
        return EmbedReferencedFile(m_message, source, baseFolder, isStyleSheet);
    });
    m_message.SetBody(document, true);
}

std::string CMimeMessageComposer::ExportHtml(std::string_view folder) const
{
    return RewriteReferences(m_message.GetBody(), [&](const std::string &source, bool) {
        return ExportReferencedPart(m_message, source, folder);
    });
}

void CMimeMessageComposer::ConvertToHtml()
{
    // An HTML body is left alone, because converting it again would turn its tags into visible
    // text.
    if (!m_message.IsPlainText())
        return;
    std::string fragment;
    // When TextToHtml fails, the message keeps its plain text.
    if (TextToHtml(m_message.GetBody(), &fragment, true))
        SetHtml(MakeHtmlDocument(fragment), "");
}

bool CMimeMessageComposer::IsBodyEmpty() const
{
    const std::string body = m_message.GetBody();
    // The document Clear writes has a DIV between its BODY tags, which the white space test below
    // would count as content, so it is compared as a whole.
    if (body == MakeHtmlDocument(" "))
        return true;
    int openStart = 0, openEnd = 0;
    if (FindHtmlTag(body, "body", &openStart, &openEnd)) {
        int closeStart = 0, closeEnd = 0;
        if (FindHtmlTag(body, "/body", &closeStart, &closeEnd))
            return OnlyWhitespaceBetween(body, openEnd, closeStart);
        // Without a closing tag the body is empty only if the text ends right at the opening tag;
        // even a blank after it counts as content.
        return static_cast<size_t>(openEnd) == body.size();
    }
    // Text without a BODY tag, plain text for example, is empty only at length zero.
    return body.empty();
}
