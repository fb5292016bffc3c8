// Fuzz target for received mail: any bytes must load as a message, survive a save and a
// second load, and answer every question asked of a received message, without a crash
// or undefined behaviour.
#include "Platform/FileSystem.h"
#include "Quillora/Shared/Mime/EncodedWords.h"
#include "Quillora/Shared/Mime/MimeHeader.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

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
