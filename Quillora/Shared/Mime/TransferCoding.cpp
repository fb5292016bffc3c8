// Whole-text coding over the streaming coders: input goes through in pieces of 1000 bytes
// and a fixed work buffer, so memory stays bounded by the output however large the input.
#include "Quillora/Shared/Mime/TransferCoding.h"

#include "Quillora/Shared/Mime/MimeCoder.h"

#include <algorithm>

namespace {

constexpr size_t kPieceSize = 1000;

void CodeInPieces(ByteCoder &coder, std::string_view input, std::string &result)
{
    char buffer[kPieceSize * kMaxCodedBytesPerInputByte + 16];
    for (size_t offset = 0; offset < input.size(); offset += kPieceSize) {
        const size_t length = std::min(kPieceSize, input.size() - offset);
        const char *begin = input.data() + offset;
        char *end = coder.Code(buffer, begin, begin + length);
        result.append(buffer, static_cast<size_t>(end - buffer));
    }
    char *end = coder.Finish(buffer);
    result.append(buffer, static_cast<size_t>(end - buffer));
}

} // namespace

std::string QpEncodeTextEscaping(std::string_view text, const bool *escapeExtra)
{
    QpEncoder encoder(escapeExtra);
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 8);
    CodeInPieces(encoder, text, result);
    return result;
}

std::string QpEncodeText(std::string_view text)
{
    return QpEncodeTextEscaping(text, nullptr);
}

std::string QpDecodeText(std::string_view text)
{
    QpDecoder decoder;
    std::string result;
    result.reserve(text.size());
    CodeInPieces(decoder, text, result);
    return result;
}

void Base64EncodeBytes(const void *data, size_t size, std::string &appendTo)
{
    Base64Encoder encoder;
    appendTo.reserve(appendTo.size() + size / 3 * 4 + size / 54 * 2 + 8);
    CodeInPieces(encoder, std::string_view(static_cast<const char *>(data), size), appendTo);
}

std::string Base64DecodeText(std::string_view text)
{
    // The output never exceeds three quarters of the input, so it is reserved once; it
    // is filled through the work buffer rather than made first as zeros and then
    // overwritten, which would pass over a large attachment's memory twice.
    Base64Decoder decoder;
    std::string result;
    result.reserve(text.size() / 4 * 3 + 3);
    char buffer[1 << 14];
    constexpr size_t kInputPiece = sizeof buffer / 3 * 4;
    for (size_t offset = 0; offset < text.size(); offset += kInputPiece) {
        const char *begin = text.data() + offset;
        const char *end = decoder.Code(buffer, begin, begin + std::min(kInputPiece, text.size() - offset));
        result.append(buffer, static_cast<size_t>(end - buffer));
    }
    result.append(buffer, static_cast<size_t>(decoder.Finish(buffer) - buffer));
    return result;
}
