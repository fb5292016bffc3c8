// The C interface of the shared library over the classifier and the accessors.
#include "Kelvane/KelvaneExports.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Kelvane/AddressBuffer.h"
#include "Kelvane/LibraryMain.h"
#include "Kelvane/LowerCase.h"
#include "Kelvane/MessageAccessors.h"
#include "Kelvane/TextOps.h"
#include "Kelvane/TextPreparation.h"

namespace {

// Bridges plain C callers to the classifier and the accessors through two calling styles. The
// string functions take byte-counted handles, release them and hand back a new one; the RK
// functions borrow zero-terminated texts and write into the caller's memory. Which style applies
// is decided by constness alone: a const char pointer selects this overload, which stops at the
// first zero byte, while a plain char pointer selects the one that reads a length prefix.
std::string_view ViewOf(const char *text)
{
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// BYTESTR is plain char *, so any non-const pointer lands here and must come from AllocByteString:
// the four bytes before it are read as the length. A handle of three bytes with a zero in the
// middle gives a view of 3, where the const overload would give 1.
std::string_view ViewOf(BYTESTR text)
{
    return text == nullptr ? std::string_view() : std::string_view(text, ByteStringLength(text));
}

// Gives null when the allocation fails, which the functions here take as an empty text.
BYTESTR NewByteString(const std::string &text)
{
    return AllocByteString(text.data(), static_cast<uint32_t>(text.size()));
}

// The string functions own what they are given: compute, release, return.
template <typename Accessor>
BYTESTR Consume(BYTESTR message, Accessor accessor)
{
    // Makes an owned copy before the release below; an accessor may return a view into the
    // message, which would dangle once the handle is freed.
    const std::string result(accessor(ViewOf(message)));
    FreeByteString(message);
    return NewByteString(result);
}

// Both handles are released, so message and name must be two separate strings, or null.
template <typename Accessor>
BYTESTR ConsumeWithName(BYTESTR message, BYTESTR name, Accessor accessor)
{
    const std::string result = accessor(ViewOf(message), ViewOf(name));
    FreeByteString(message);
    FreeByteString(name);
    return NewByteString(result);
}

// Copies the result untrimmed, but reports the trimmed length. For a result of one blank, "ab" and
// one blank, four bytes and a zero are written and the length is 2, so the length does not tell
// where the text ends in the buffer.
void WriteResult(const std::string &result, char *buffer, int32_t *length)
{
    if (buffer != nullptr) {
        std::memcpy(buffer, result.data(), result.size());
        buffer[result.size()] = '\0';
    }
    if (length != nullptr)
        *length = static_cast<int32_t>(kelvane::TrimBlanks(result).size());
}

}  // namespace

KELVANE_EXPORT int32_t RKBOUNCECHECK(const char *message, char *address, int32_t *addressLength, char *ignoreList)
{
    // The outputs are cleared before any work, so the early return after an exception leaves an
    // empty address and length 0.
    kelvane::StoreAddress(address, "");
    if (addressLength != nullptr)
        *addressLength = 0;
    // strnlen stops at the limit, so a longer message is neither measured nor read beyond it.
    const std::string_view mail =
        message == nullptr ? std::string_view() : std::string_view(message, strnlen(message, kelvane::MaxMessageBytes));
    // Must come before Check, which expects the list in lower case; the call also yields the
    // list's length.
    const size_t ignoreLength = kelvane::LowerInPlace(ignoreList);
    const std::string_view ignore =
        ignoreList == nullptr ? std::string_view() : std::string_view(ignoreList, ignoreLength);

    // Declared outside the try block because the address is stored after it.
    kelvane::BounceResult result;
    try {
        result = kelvane::LibraryClassifier().Check(mail, ignore);
    } catch (...) {
        // Only running out of memory can throw here; an exception must never cross the C
        // boundary into the caller, so the mail is reported as not recognised.
        return 0;
    }
    // The length reported is the count of bytes stored, not the size of the address found.
    const size_t stored = kelvane::StoreAddress(address, result.address);
    if (addressLength != nullptr)
        *addressLength = static_cast<int32_t>(stored);
    return result.code;
}

KELVANE_EXPORT BYTESTR GETMESSAGEHEADER(BYTESTR message)
{
    // The kelvane:: prefix is needed here and in the functions below: without it the name would
    // mean the exported function itself.
    return Consume(message, kelvane::GETMESSAGEHEADER);
}
KELVANE_EXPORT BYTESTR GETMESSAGEBODY(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEBODY);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERTO(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEHEADERTO);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERFROM(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEHEADERFROM);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERREPLYTOADDRESS(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEHEADERREPLYTOADDRESS);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERTOFRIENDLYNAME(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEHEADERTOFRIENDLYNAME);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERFROMFRIENDLYNAME(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEHEADERFROMFRIENDLYNAME);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERREPLYTOFRIENDLYNAME(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEHEADERREPLYTOFRIENDLYNAME);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERSUBJECT(BYTESTR message)
{
    return Consume(message, kelvane::GETMESSAGEHEADERSUBJECT);
}
KELVANE_EXPORT BYTESTR GETMESSAGEHEADERCUSTOM(BYTESTR message, BYTESTR name)
{
    // Releases the name as well as the message, so the caller must not use either handle again.
    return ConsumeWithName(message, name, kelvane::GETMESSAGEHEADERCUSTOM);
}
KELVANE_EXPORT BYTESTR ORIGGETMESSAGEHEADERCUSTOM(BYTESTR message, BYTESTR name)
{
    return ConsumeWithName(message, name, kelvane::ORIGGETMESSAGEHEADERCUSTOM);
}

// Here and in the RK functions below, message stays the caller's and is not freed. Passing null
// for buffer or length skips that output, so a call can ask for the length alone.
KELVANE_EXPORT void RKGETHEADER(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADER(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETBODY(const char *message, char *buffer, int32_t *length)
{
    // The explicit std::string is needed because WriteResult takes a string and a view does not
    // convert to one by itself.
    WriteResult(std::string(kelvane::GETMESSAGEBODY(ViewOf(message))), buffer, length);
}
KELVANE_EXPORT void RKGETTOADDRESS(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADERTO(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETTOFRIENDLYNAME(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADERTOFRIENDLYNAME(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETFROMADDRESS(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADERFROM(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETFROMFRIENDLYNAME(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADERFROMFRIENDLYNAME(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETREPLYTOADDRESS(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADERREPLYTOADDRESS(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETREPLYTOFRIENDLYNAME(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADERREPLYTOFRIENDLYNAME(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETSUBJECT(const char *message, char *buffer, int32_t *length)
{
    WriteResult(kelvane::GETMESSAGEHEADERSUBJECT(ViewOf(message)), buffer, length);
}
KELVANE_EXPORT void RKGETCUSTOMHEADER(const char *message, char *buffer, int32_t *length, const char *name)
{
    // The name comes last in the parameter list, after the outputs, and is a zero-terminated text
    // like the message; null counts as an empty name.
    WriteResult(kelvane::GETMESSAGEHEADERCUSTOM(ViewOf(message), ViewOf(name)), buffer, length);
}
KELVANE_EXPORT void RKORIGGETCUSTOMHEADER(const char *message, char *buffer, int32_t *length, const char *name)
{
    WriteResult(kelvane::ORIGGETMESSAGEHEADERCUSTOM(ViewOf(message), ViewOf(name)), buffer, length);
}
