// Messages of rules and follow-ups and their files (see StoredMessage.h).
#include "Quillora/store/StoredMessage.h"

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/StoreServices.h"

void StoreMessageInTemplate(const CMimeMessage& message, CMessageTemplate& stored)
{
    stored.Parse(message.ToString());
    StoreFaultPoint("message file save");
    // The template reports a file it cannot create by its answer alone.
    if (!stored.Save())
        ThrowVekException(GetLastErrorText(), GetLastPlatformError());
}
