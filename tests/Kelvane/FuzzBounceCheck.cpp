// Fuzz target of the bounce check and the accessors. The input up to its first
// zero byte is the mail; what follows is the ignore list. Both matchers run and
// must agree, so the fuzzer also hunts for differences between them; they run again
// on the mail marked "Auto-Submitted: auto-replied", which passes a mail that the
// auto-reply table takes through that header alone on to the later tables. The body
// search, blanked and searched in small pieces, must find what the whole body gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Kelvane/AddressSearch.h"
#include "Kelvane/BounceCheck.h"
#include "Kelvane/LowerCase.h"
#include "Kelvane/MessageAccessors.h"
#include "Kelvane/LibraryCatalogue.h"

namespace {

const kelvane::BounceClassifier &Classifier()
{
    static const kelvane::BounceClassifier classifier = [] {
        kelvane::BuildPhraseTables();
        return kelvane::BounceClassifier(kelvane::LibraryTables());
    }();
    return classifier;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t zero = input.find('\0');
    const std::string_view mail = input.substr(0, zero);
    const std::string ignore =
        zero == std::string_view::npos ? std::string() : kelvane::LowerCopy(input.substr(zero + 1));

    const std::string marked = "Auto-Submitted: auto-replied\r\n" + std::string(mail);
    for (const std::string_view m : {mail, std::string_view(marked)}) {
        const kelvane::BounceResult onePass = Classifier().Check(m, ignore, kelvane::PhraseMatching::OnePass);
        const kelvane::BounceResult literal = Classifier().Check(m, ignore, kelvane::PhraseMatching::Literal);
        if (onePass.code != literal.code || onePass.matchPosition != literal.matchPosition ||
            onePass.address != literal.address || onePass.address.size() > 255)
            std::abort();
    }

    const std::string lowered = kelvane::LowerCopy(mail);
    if (kelvane::COLLECTBODYADDRESSES(lowered, SIZE_MAX, nullptr, 1) !=
        kelvane::COLLECTBODYADDRESSES(lowered, SIZE_MAX, nullptr, SIZE_MAX))
        std::abort();

    (void)kelvane::GETMESSAGEHEADERTO(mail);
    (void)kelvane::GETMESSAGEHEADERFROMFRIENDLYNAME(mail);
    (void)kelvane::GETMESSAGEHEADERSUBJECT(mail);
    (void)kelvane::GETMESSAGEHEADERCUSTOM(mail, "x-[a-z]+");
    (void)kelvane::ORIGGETMESSAGEHEADERCUSTOM(mail, "original-recipient");
    return 0;
}
