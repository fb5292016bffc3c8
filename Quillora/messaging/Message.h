// CMessage: the message type the program passes around. It is a CMimeMessage plus
// private "X-Vek-..." and "X-Qo-..." header fields: whoever builds a message leaves notes
// there (overrides, origin, whether to sign) for the code that later prepares, sends and
// books it. On top of that it can cut a message down to a short plain-text form, strip
// attachments or load them again, and apply a text transform to each root field and to
// both message texts (that is how the data-field engine expands its placeholders).
#pragma once

#include "Quillora/Shared/Mime/MimeMessage.h"

#include <functional>
#include <string>
#include <string_view>

// The program's own header fields.
inline constexpr std::string_view kMsgIdHeader = "X-Vek-Msg-ID";
inline constexpr std::string_view kPop3MessageNumberHeader = "X-Vek-Pop3MessageNumber";
inline constexpr std::string_view kToOverrideHeader = "X-Vek-To-Override";
inline constexpr std::string_view kRecipientOverrideHeader = "X-Vek-Recipient-Override";
inline constexpr std::string_view kFromOverrideHeader = "X-Vek-From-Override";
inline constexpr std::string_view kReplyToOverrideHeader = "X-Vek-Reply-To-Override";
inline constexpr std::string_view kSubjectOverrideHeader = "X-Vek-Subject-Override";
inline constexpr std::string_view kSenderOverrideHeader = "X-Vek-Sender-Override";
inline constexpr std::string_view kShouldSignHeader = "X-Vek-Should-Sign";
inline constexpr std::string_view kOriginListIdHeader = "X-Vek-Origin-List-Id";
inline constexpr std::string_view kSourceHintHeader = "X-Vek-Source-Hint";
inline constexpr std::string_view kDirectMsgListGuidHeader = "X-Vek-Direct-Msg-List-Guid";
inline constexpr std::string_view kUpdateAttachmentsHeader = "X-Qo-Update-Attachments";
inline constexpr std::string_view kAttachmentPathHeader = "X-Qo-Attachment-Path";
inline constexpr std::string_view kLoopHeader = "X-QO-Loop";

class CMessage : public CMimeMessage
{
public:
    // (text to change in place, the text is HTML)
    using TextTransform = std::function<void(std::string &text, bool isHtml)>;

    CMessage() = default;
    CMessage(const CMimeMessage &other) : CMimeMessage(other) {}
    CMessage(const CMessage &other) = default;
    CMessage &operator=(const CMessage &other) = default;
    ~CMessage() = default;

    // An empty text removes the field.
    void SetToOverride(std::string_view text) { SetHeader(kToOverrideHeader, text); }
    void SetFromOverride(std::string_view text) { SetHeader(kFromOverrideHeader, text); }
    void SetReplyToOverride(std::string_view text) { SetHeader(kReplyToOverrideHeader, text); }
    void SetSubjectOverride(std::string_view text) { SetHeader(kSubjectOverrideHeader, text); }
    void SetOriginListId(std::string_view text) { SetHeader(kOriginListIdHeader, text); }
    void SetSourceHint(std::string_view text) { SetHeader(kSourceHintHeader, text); }
    std::string GetToOverride() const { return GetHeader(kToOverrideHeader); }
    std::string GetFromOverride() const { return GetHeader(kFromOverrideHeader); }
    std::string GetReplyToOverride() const { return GetHeader(kReplyToOverrideHeader); }
    std::string GetSubjectOverride() const { return GetHeader(kSubjectOverrideHeader); }

    void SetShouldSign(bool sign) { SetHeader(kShouldSignHeader, sign ? "YES" : ""); }
    // "YES" exactly, letter case counting.
    bool ShouldSign() const { return GetHeader(kShouldSignHeader) == "YES"; }

    // The message as a plain text/plain message of From, To, Subject and as much of the
    // body as the setting [Service] SmsSize (160) leaves room for; false when the message
    // cannot be made plain or the sender alone does not fit (the message then stays in
    // its plain form).
    bool ConvertToSms();
    // False only when the message has no root.
    bool RemoveAllAttachments();
    // Every attachment whose "X-Qo-Attachment-Path" file exists reads that file again; one
    // that fails keeps its old content.
    void ReloadAttachments();
    // Every root field's decoded value goes through the transform (plain); a changed one is
    // written back into the same field. Then the first text/plain and the first text/html
    // body (attachments excluded) go through it; a changed body is stored again. A value
    // the transform leaves alone keeps every byte. A CException from the field walk comes
    // back as a CVekException with its text.
    bool TransformText(const TextTransform &transform);

    // Only the first text/plain and the first text/html body, as TransformText does them.
    bool TransformTexts(const TextTransform &transform);

    // The message carries text that came in from outside (a forwarded or redirected
    // received message): a placeholder in its root fields is that text, not the user's,
    // so the preparation leaves them as they stand and personalises only the two texts.
    // Copies keep the mark.
    void MarkAsReceivedText() { m_holdsReceivedText = true; }
    bool HoldsReceivedText() const { return m_holdsReceivedText; }

private:
    bool m_holdsReceivedText = false;
};
