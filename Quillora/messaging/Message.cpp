// The program message: own header fields, short text messages, attachments, transforms.
#include "Quillora/messaging/Message.h"

#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"
#include "Quillora/Shared/Mime/MimeText.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/TextCut.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

// The line numbers that name these checks in the program's internal-error texts.
constexpr int kRemoveEmptyChildLine = 514;
constexpr int kRemoveEmptyContainerLine = 520;
constexpr int kReloadNotAttachmentLine = 579;
constexpr int kReloadEmptyChildLine = 594;
constexpr int kReloadEmptyContainerLine = 600;

constexpr CSettingKey kSmsSizeSetting{"Service", "SmsSize", "", 160};
// Room that From, Subject and the rest of a short message's frame take beside the body.
constexpr size_t kSmsFrameLength = 20;

CMimeMultipart *AsMultipart(const CMimeEntityPtr &part)
{
    return dynamic_cast<CMimeMultipart *>(part.Get());
}

void RemoveAttachmentsFrom(CMimeMultipart *container)
{
    if (container == nullptr)
        ThrowInternalError("message", kRemoveEmptyContainerLine);
    for (size_t i = container->GetPartCount(); i-- > 0;) {
        CMimeEntityPtr child = container->GetPart(i);
        if (child.IsEmpty())
            ThrowInternalError("message", kRemoveEmptyChildLine);
        if (child->IsAttachment())
            container->RemovePart(i);
        else if (auto *inner = AsMultipart(child))
            RemoveAttachmentsFrom(inner);
    }
}

void ReloadAttachmentsIn(CMimeMultipart *container)
{
    if (container == nullptr)
        ThrowInternalError("message", kReloadEmptyContainerLine);
    for (size_t i = container->GetPartCount(); i-- > 0;) {
        CMimeEntityPtr child = container->GetPart(i);
        if (child.IsEmpty())
            ThrowInternalError("message", kReloadEmptyChildLine);
        if (child->IsAttachment()) {
            auto *attachment = dynamic_cast<CMimeAttachment *>(child.Get());
            if (attachment == nullptr)
                ThrowInternalError("message", kReloadNotAttachmentLine);
            const std::string path = child->GetHeader(kAttachmentPathHeader);
            if (path.empty() || !PathExists(path))
                continue;
            try {
                attachment->LoadFile(path);
            } catch (const CException &) {
                // The attachment keeps what it had; the others are still re-read.
            }
        } else if (auto *inner = AsMultipart(child)) {
            ReloadAttachmentsIn(inner);
        }
    }
}

bool TransformFirstText(const CMimeEntityPtr &root, std::string_view subtype, const CMessage::TextTransform &transform)
{
    CMimeEntityPtr part = CMimeMessage::FindPart(root, "text", subtype, false);
    if (part.IsEmpty())
        return false;
    const std::string before = part->GetBody();
    std::string text = before;
    transform(text, subtype == "html");
    if (text != before)
        part->SetBody(text);
    return true;
}

} // namespace

bool CMessage::ConvertToSms()
{
    if (!ConvertToPlainText())
        return false;
    const int32_t configured = ReadIntSettingByKey(kSmsSizeSetting);
    const size_t limit = configured > 0 ? static_cast<size_t>(configured) : 0;
    const std::string from = GetFrom();
    std::string subject = GetSubject();
    const std::string to = GetTo();
    if (from.size() + kSmsFrameLength > limit)
        return false;
    std::string body;
    if (from.size() + subject.size() + kSmsFrameLength > limit) {
        // A cut inside a character would leave the subject invalid UTF-8.
        subject = std::string(CutToWholeCharacters(subject, limit - from.size() - 3)) + "...";
    } else {
        body = GetBody().substr(0, limit - from.size() - subject.size() - kSmsFrameLength);
    }
    for (char &c : body)
        if (static_cast<unsigned char>(c) > 127)
            c = '?';
    // The frame is parsed with the fields as placeholders and the values set afterwards,
    // so that they are encoded where they need it and a line break in one of them cannot
    // add a field or end the header block.
    const auto slot = [](const std::string &value) { return value.empty() ? "" : "x"; };
    Parse(std::string("From: ") + slot(from) + "\nTo: " + slot(to) + "\nContent-Type: text/plain\nSubject: " +
          slot(subject) + "\n\n" + body);
    if (!from.empty())
        SetHeader("From", from);
    if (!to.empty())
        SetHeader("To", to);
    if (!subject.empty())
        SetHeader("Subject", subject);
    return true;
}

bool CMessage::RemoveAllAttachments()
{
    if (m_root.IsEmpty())
        return false;
    if (m_root->IsAttachment()) {
        CMimeEntityPtr text(new CMimeText);
        text->CopyHeadersFrom(*m_root);
        SetRoot(text);
    } else if (auto *container = AsMultipart(m_root)) {
        RemoveAttachmentsFrom(container);
        Normalize();
    } else {
        Normalize();
    }
    m_attachments.clear();
    return true;
}

void CMessage::ReloadAttachments()
{
    if (auto *container = AsMultipart(m_root))
        ReloadAttachmentsIn(container);
}

bool CMessage::TransformText(const TextTransform &transform)
{
    if (m_root.IsEmpty())
        return true;
    // A snapshot of the fields; each changed value goes back to its own position (a
    // second field of the same name is never written over the first).
    const CMimeHeader::Fields fields = m_root->GetHeaderList().GetFields();
    size_t removed = 0;
    try {
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string before = fields[i].GetDecodedValue();
            std::string value = before;
            transform(value, false);
            if (value == before)
                continue;
            m_root->GetHeaderList().SetValueAt(i - removed, value);
            if (value.empty())
                ++removed;
        }
    } catch (const CVekException &) {
        throw;
    } catch (const CException &e) {
        ThrowVekException(e.GetErrorMessage(), 0);
    }
    return TransformTexts(transform);
}

bool CMessage::TransformTexts(const TextTransform &transform)
{
    if (m_root.IsEmpty())
        return true;
    TransformFirstText(m_root, "plain", transform);
    TransformFirstText(m_root, "html", transform);
    return true;
}
