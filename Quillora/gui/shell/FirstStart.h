// What a first start does before the program is configured: the program starts with the
// user's session from now on, the reply for messages that are too large is put into the
// data folder when it has none, and the set-up wizard runs.
//
// The reply's file name is [Service] TooLargeReply ("toolarge.dat"); a file of that name
// is left as it is, a folder of that name stops the start (63253), since no reply could
// ever be written there.
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/StringTable.h"

class wxWindow;

inline constexpr uint32_t IDS_TOOLARGE_IS_FOLDER = 63253;
inline constexpr Platform::StringTableEntry kFirstStartStrings[] = {
    {IDS_TOOLARGE_IS_FOLDER, "IDS_TOOLARGE_IS_FOLDER",
     "A fatal error has occurred. Please remove \"toolarge.dat\" directory from Quillora's data folder."},
};
inline const Platform::StringTableRegistration kFirstStartStringsRegistered{kFirstStartStrings};

// The wizard of the set-up windows; its answer is not used. Until one is installed the
// first start runs no wizard.
using SetupWizardRunner = std::function<bool(wxWindow* parent)>;
void SetSetupWizardRunner(SetupWizardRunner runner);

// Writes the built-in reply unless the file exists; throws 63253 for a folder.
void PrepareTooLargeReply();

// The whole first start; answers true (the program counts as configured afterwards).
bool RunFirstStart(wxWindow* parent);
