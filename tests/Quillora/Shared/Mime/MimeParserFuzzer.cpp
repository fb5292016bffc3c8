// Fuzz target for received mail: any bytes must load as a message, survive a save and a
// second load, and answer every question asked of a received message, without a crash
// or undefined behaviour.
#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/EncodedWords.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"
#include "Quillora/Shared/Utility/AddressList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Where the encoded text of each encoded word of a value lies, wherever the word stands.
std::vector<std::pair<size_t, size_t>> EncodedTexts(std::string_view value)
{
    std::vector<std::pair<size_t, size_t>> texts;
    std::string charset, encodedText;
    char encoding = 0;
    for (size_t at = value.find("=?"); at != std::string_view::npos; at = value.find("=?", at + 1)) {
        size_t end = 0;
        if (ParseEncodedWord(value, at, end, charset, encoding, encodedText))
            texts.emplace_back(end - 2 - encodedText.size(), end - 2);
    }
    return texts;
}

// The value with the text of every encoded word made one plain word: white space and
// the list's punctuation in it become "_" (so the library may write a word it does not
// read as a name).
std::string NeutralWords(std::string_view value)
{
    std::string neutral(value);
    for (const auto &[begin, end] : EncodedTexts(value))
        for (size_t i = begin; i < end; ++i)
            if (std::string_view(" \t\r\n()<>[]:;@\\,\"").find(neutral[i]) != std::string_view::npos)
                neutral[i] = '_';
    return neutral;
}

// The address stands in the received text itself, not only inside the encoded text of
// a word: it was received, not made by decoding a display name.
bool StandsOutsideEncodedText(std::string_view text, std::string_view address)
{
    const auto texts = EncodedTexts(text);
    for (size_t at = text.find(address); at != std::string_view::npos; at = text.find(address, at + 1)) {
        bool inside = false;
        for (const auto &[begin, end] : texts)
            inside = inside || (at >= begin && at + address.size() <= end);
        if (!inside)
            return true;
    }
    return false;
}

// Every address that an address field gives once decoded was received as it stands:
// a display name, decoded, never adds a recipient.
void CheckDecodedAddresses(const CMimeHeader &header)
{
    for (const auto &field : header.GetFields()) {
        if (!IsAddressHeaderName(field.GetName()))
            continue;
        const std::string received = UnfoldHeaderValue(field.GetStoredValue());
        const std::string neutral = NeutralWords(received);
        const std::string decoded = field.GetDecodedValue();
        std::string item;
        for (int at = 0; at >= 0 && static_cast<size_t>(at) < decoded.size();) {
            at = NextAddressListItem(decoded, at, &item);
            const std::string address = GetEmailAddress(item);
            if (address.find('@') != std::string::npos && !StandsOutsideEncodedText(received, address) &&
                !StandsOutsideEncodedText(neutral, address))
                __builtin_trap();
        }
    }
}

void Visit(const CMimeEntityPtr &part, size_t &sink)
{
    sink += part->GetBody().size() + part->GetSuggestedFileName().size() + part->GetContentId().size();
    part->GetHeaderList().ForEach([&](const std::string &name, const std::string &value) {
        sink += name.size() + value.size();
    });
    if (const auto *multipart = dynamic_cast<const CMimeMultipart *>(part.Get()))
        for (const auto &child : multipart->GetParts())
            Visit(child, sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = Platform::FromCrLf(std::string(reinterpret_cast<const char *>(data), size));
    CMimeMessage message;
    message.Parse(text);
    size_t sink = 0;
    Visit(message.GetRoot(), sink);
    CheckDecodedAddresses(message.GetRoot()->GetHeaderList());
    sink += message.GetFromEmail().size() + message.GetToName().size() + message.GetSubject().size();
    for (size_t i = 0; i < message.GetAttachmentCount(); ++i)
        sink += message.GetAttachmentFileName(i).size();

    CMimeMessage again;
    again.Parse(message.ToString());
    Visit(again.GetRoot(), sink);

    // Values taken from received mail are set on replies.
    CMimeMessage reply;
    reply.SetSubject(message.GetSubject());
    reply.SetFrom(message.GetFrom());
    sink += reply.ToString().size() + DecodeHeaderValue(text).size();
    // Whatever the received values hold, they cannot add a header line to the reply.
    CMimeHeader reread;
    reread.Parse(reply.GetHeaderText());
    if (reread.GetFields().size() != reply.GetRoot()->GetHeaderList().GetFields().size())
        __builtin_trap();
    return sink == 0 ? 0 : 0;
}
