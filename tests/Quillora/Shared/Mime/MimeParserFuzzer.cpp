// Fuzz target for received mail: any bytes must load as a message, survive a save and a
// second load, and answer every question asked of a received message, without a crash
// or undefined behaviour. A message whose parts refer to the text it keeps (as a
// loaded file's do) must read exactly as one whose parts copy it, and write that text
// back while unchanged.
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
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Where the encoded text of each encoded word of a value lies, the words read from left
// to right wherever they stand.
std::vector<std::pair<size_t, size_t>> EncodedTexts(std::string_view value)
{
    std::vector<std::pair<size_t, size_t>> texts;
    std::string charset, encodedText;
    char encoding = 0;
    for (size_t at = value.find("=?"); at != std::string_view::npos;) {
        size_t end = 0;
        if (ParseEncodedWord(value, at, end, charset, encoding, encodedText)) {
            texts.emplace_back(end - 2 - encodedText.size(), end - 2);
            at = value.find("=?", end);
        } else {
            at = value.find("=?", at + 1);
        }
    }
    return texts;
}

// The text with the list's punctuation made "_": the library may write an encoded word
// it does not read as a name with its punctuation so, to keep it one plain word.
std::string Fold(std::string_view text)
{
    std::string folded(text);
    for (char &c : folded)
        if (std::string_view("()<>[]:;@\\,\"").find(c) != std::string_view::npos)
            c = '_';
    return folded;
}

// The address stands in the received value itself, not only inside the encoded text of
// one of its words: it was received, not made by decoding a display name.
bool WasReceived(std::string_view received, std::string_view address)
{
    const std::string text = Fold(received);
    const std::string wanted = Fold(address);
    const auto texts = EncodedTexts(received);
    for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
        bool inside = false;
        for (const auto &[begin, end] : texts)
            inside = inside || (at >= begin && at + wanted.size() <= end);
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
        const std::string decoded = field.GetDecodedValue();
        std::string item;
        for (int at = 0; at >= 0 && static_cast<size_t>(at) < decoded.size();) {
            at = NextAddressListItem(decoded, at, &item);
            const std::string address = GetEmailAddress(item);
            if (address.find('@') != std::string::npos && !WasReceived(received, address))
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

// The same tree: kinds, shapes, leaf headers, bodies and text forms (a leaf writes back
// the white space read at its end). Containers that reading makes anew get boundaries of
// their own, so a container's boundary may differ.
bool SameTree(const CMimeEntityPtr &a, const CMimeEntityPtr &b)
{
    const CMimeEntity &first = *a.Get(), &second = *b.Get();
    if (typeid(first) != typeid(second))
        return false;
    const auto *left = dynamic_cast<const CMimeMultipart *>(a.Get());
    const auto *right = dynamic_cast<const CMimeMultipart *>(b.Get());
    if (left == nullptr)
        return a->GetHeaderText() == b->GetHeaderText() && a->GetBody() == b->GetBody() &&
               a->GetDecodedContent() == b->GetDecodedContent() && a->ToString() == b->ToString();
    if (left->GetPartCount() != right->GetPartCount() || a->GetContentSubtype() != b->GetContentSubtype() ||
        a->GetBody() != b->GetBody())
        return false;
    for (size_t i = 0; i < left->GetPartCount(); ++i)
        if (!SameTree(left->GetPart(i), right->GetPart(i)))
            return false;
    return true;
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

    CMimeMessage kept;
    kept.ParseOwnedText(text);
    if (!SameTree(kept.GetRoot(), message.GetRoot()))
        __builtin_trap();
    // Unchanged, it writes back the text it keeps, whatever shape its tree took.
    if (kept.ToString() != text)
        __builtin_trap();
    Visit(kept.GetRoot(), sink);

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
