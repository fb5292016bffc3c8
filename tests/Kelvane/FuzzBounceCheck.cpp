// Fuzz target of the bounce check and the accessors. The input up to its first
// zero byte is the mail; what follows is the ignore list. Both matchers run and
// must agree, so the fuzzer also hunts for differences between them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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

    const kelvane::BounceResult onePass = Classifier().Check(mail, ignore, kelvane::PhraseMatching::OnePass);
    const kelvane::BounceResult literal = Classifier().Check(mail, ignore, kelvane::PhraseMatching::Literal);
    if (onePass.code != literal.code || onePass.address != literal.address || onePass.address.size() > 255)
        std::abort();

    (void)kelvane::GETMESSAGEHEADERTO(mail);
    (void)kelvane::GETMESSAGEHEADERFROMFRIENDLYNAME(mail);
    (void)kelvane::GETMESSAGEHEADERSUBJECT(mail);
    (void)kelvane::GETMESSAGEHEADERCUSTOM(mail, "x-[a-z]+");
    (void)kelvane::ORIGGETMESSAGEHEADERCUSTOM(mail, "original-recipient");
    return 0;
}
