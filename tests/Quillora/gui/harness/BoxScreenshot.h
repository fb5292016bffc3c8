// A picture of a message box that a test answered (wxTEST_DIALOG answers a box before the
// toolkit draws it): the same text, caption, icon and buttons in a message dialog drawn by
// wxWidgets itself, shown over the same parent, written to build/screenshots/<name>.png
// for review, then closed.
#pragma once

#include <string>

#include <wx/generic/msgdlgg.h>
#include <wx/msgdlg.h>

#include "tests/Quillora/gui/harness/GuiTest.h"

namespace gui_test {

// The drawn box; its window is made by Make, as ShowModal would make it.
class CShownMessageBox : public wxGenericMessageDialog {
 public:
  using wxGenericMessageDialog::wxGenericMessageDialog;
  void Make() { DoCreateMsgdialog(); }
};

inline void SaveMessageBoxScreenshot(const wxMessageDialog& box, const std::string& name) {
  // The drawn dialog knows no "no icon" bit: without an icon bit it shows none.
  const long style = box.GetMessageDialogStyle() & ~static_cast<long>(wxICON_NONE);
  auto* shown = new CShownMessageBox(box.GetParent(), box.GetMessage(), box.GetCaption(), style);
  shown->Make();
  shown->Show();
  SaveScreenshot(shown, name);
  shown->Destroy();
  Pump(20);
}

}  // namespace gui_test
