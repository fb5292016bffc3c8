// The default confirmation message (see DefaultConfirmation.h).
#include "Quillora/engine/rulesets/DefaultConfirmation.h"

#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/messaging/MessageTemplate.h"

namespace {

// Fills the confirmation template from a message file in the data folder, and puts the shipped
// copy there when none exists. Loading and copying take the path from the same function, so they
// agree on the place.
std::string DataFolderCopyPath()
{
    return JoinPath(GetAppDataFolder(), kDefaultConfirmationFileName);
}

}  // namespace

bool LoadDefaultConfirmation(CMessageTemplate& stored)
{
    try {
        const std::string path = DataFolderCopyPath();
        // Read first: an unreadable file must leave the template as it was.
        const std::string text = PathExists(path) ? ReadTextFile(path) : std::string();
        // A missing file arrives here as empty text, so it replaces the earlier message instead of
        // keeping it.
        stored.Parse(text);
        return stored.Save();
    } catch (...) {
        return false;
    }
}

bool CopyShippedDefaultConfirmation(const std::string& shippedPath)
{
    return CopyShippedFileIfMissing(shippedPath, DataFolderCopyPath());
}

bool CopyShippedDefaultConfirmation()
{
    return CopyShippedDefaultConfirmation(JoinPath(GetProgramFolder(), kDefaultConfirmationFileName));
}
