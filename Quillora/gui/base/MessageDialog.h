// Message boxes of the windowed program on the toolkit's message dialog.
//
// The program asks for boxes with the style and answer numbers of Platform/MessageBox.h
// (button set, icon, default button, MB_TOPMOST; IDOK, IDYES, ...). InstallMessageDialogs makes every
// AppMessageBox of the lower layers a real modal dialog; without it (tools, headless
// tests) boxes stay headless. Button sets the dialog lacks are its three or two buttons
// relabelled: Abort/Retry/Ignore and Retry/Cancel. Esc answers the set's cancel button
// (Cancel, or No for Yes/No, Ignore for Abort/Retry/Ignore). A box is at least as wide as
// its title needs, so that the window manager shows the title whole.
//
// A box asked for on another thread than the GUI thread cannot be shown there: it is
// logged as a headless box would be and answers the default button.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <wx/window.h>

// The toolkit's dialog style for a program style (buttons, icon, default button).
long MessageDialogStyle(uint32_t style);

// The program's answer for the button the dialog ended with.
int MessageBoxAnswer(uint32_t style, int dialogResult);

// Shows the box over parent (null: the active top-level window, else the main window)
// and answers with the program's number. caption "" is the program's title.
int ShowMessageDialog(wxWindow* parent, std::string_view text, uint32_t style,
                      std::string_view caption = {});

// AppMessageBox over a given window: the box is that window's, with the program's caption.
// helpId is the window's help identifier (kept for the help window; the box has no Help
// button of its own).
int AppMessageBox(wxWindow* parent, std::string_view text, uint32_t style, uint32_t helpId = 0);
int AppMessageBoxId(wxWindow* parent, uint32_t stringId, uint32_t style, uint32_t helpId = 0);

// Routes Platform::ShowMessageBox (and so every AppMessageBox) to ShowMessageDialog.
void InstallMessageDialogs();
// Back to headless boxes.
void UninstallMessageDialogs();
