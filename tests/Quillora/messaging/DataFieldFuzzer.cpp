// Fuzz target for the data fields of received mail: any bytes, read as the message being
// answered, fill the sender, message and parse fields and personalise a reply; the same
// bytes also serve as a text full of placeholders, and as the value of one of the user's
// own fields. Nothing may crash, the table's stack must come back empty, and no result
// may grow past the engine's caps.
#include "Platform/FileSystem.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A result may hold the caps' worth of values and the text around them, no more.
constexpr size_t kLargestResult = 2 * kSubstitutionOutputCap;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text = Platform::FromCrLf(std::string(reinterpret_cast<const char *>(data), size));
    CMessage received;
    received.Parse(text);

    ClearDataFields();
    PushDataFields();
    try {
        SetMessageDataFields(received);
        SetSenderDataFields(received, {{"Fixed", "<b>$(Name)</b>", true, true, "", ""},
                                       {"Order", "", false, false, "Order: (\\S+)", "#$1"}});
        SetLiteralDataField("Original-Subject", received.GetSubject(), false);
        SetLiteralDataField("Original-Body", received.GetBody(), !received.IsPlainText());
        SetDataField("Greeting", "Dear $(First-Name), about $(Original-Subject) $(Order)", false);
        SetDataField("Mine", text.substr(0, 256), false);

        CMessage reply;
        reply.Parse("From: $(List-Name) <list@example.com>\nTo: $(From)\nSubject: Re: $(Original-Subject)\n\n"
                    "$(Greeting)\n$(Original-Body)\n$(Mine)\n");
        reply.SetBody("<p>$(Greeting)</p>$(Original-Body)$(Fixed)$(Mine)", true);
        ExpandMessageDataFields(&reply);
        Check(reply.ToString().size() < 4 * kLargestResult);

        std::string asTemplate = text;
        ExpandDataFields(&asTemplate, false);
        Check(asTemplate.size() < kLargestResult);
        std::string asHtml = text;
        ExpandDataFields(&asHtml, true);
        Check(asHtml.size() < kLargestResult);
    } catch (const CException &) {
        // A value the message library refuses is an answer, not a fault.
    }
    Check(GetDataFieldStackDepth() == 1);
    PopDataFields();
    return 0;
}
