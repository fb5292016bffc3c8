// Program message-box styles and answers on wxMessageDialog.
#include "Quillora/gui/base/MessageDialog.h"

#include <glib-object.h>
#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/WxText.h"

namespace {

using namespace Platform;

uint32_t ButtonSet(uint32_t style) { return style & 0xFu; }
uint32_t DefaultButton(uint32_t style) { return (style >> 8) & 0xFu; }  // 0, 1 or 2

long ButtonsAndDefault(uint32_t style) {
  const uint32_t chosen = DefaultButton(style);
  switch (ButtonSet(style)) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
      return wxOK | wxCANCEL | (chosen >= 1 ? wxCANCEL_DEFAULT : wxOK_DEFAULT);
    case MB_YESNO:
      return wxYES_NO | (chosen >= 1 ? wxNO_DEFAULT : wxYES_DEFAULT);
    case MB_YESNOCANCEL:
    case MB_ABORTRETRYIGNORE:
      return wxYES_NO | wxCANCEL |
             (chosen == 1 ? wxNO_DEFAULT : chosen >= 2 ? wxCANCEL_DEFAULT : wxYES_DEFAULT);
    default:
      return wxOK;
  }
}

long Icon(uint32_t style) {
  switch (style & 0xF0u) {
    case MB_ICONERROR: return wxICON_ERROR;
    case MB_ICONQUESTION: return wxICON_QUESTION;
    case MB_ICONWARNING: return wxICON_WARNING;
    case MB_ICONINFORMATION: return wxICON_INFORMATION;
    default: return wxICON_NONE;
  }
}

// GTK sizes its message box to the text: a short text makes a box so narrow that the
// window manager cuts its title ("Bran... llora"). Every message box is made wide enough
// for its title in a bold face plus the frame's icon and buttons, before it is placed (so
// it is still centred where it belongs).
constexpr int kTitleFrameRoom = 120;

gboolean WidenForTitle(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  static const GType kBoxType = g_type_from_name("GtkMessageDialog");
  GObject* widget = G_VALUE_HOLDS_OBJECT(&values[0]) ? static_cast<GObject*>(g_value_get_object(&values[0])) : nullptr;
  if (widget == nullptr || kBoxType == 0 || !g_type_is_a(G_OBJECT_TYPE(widget), kBoxType)) return TRUE;
  gchar* title = nullptr;
  g_object_get(widget, "title", &title, nullptr);
  wxScreenDC screen;
  screen.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
  const int width = screen.GetTextExtent(wxString::FromUTF8(title != nullptr ? title : "")).x + kTitleFrameRoom;
  g_free(title);
  gint requested = -1;
  g_object_get(widget, "width-request", &requested, nullptr);
  if (requested < width) g_object_set(widget, "width-request", width, nullptr);
  return TRUE;  // stays for every later box
}

void WidenBoxesForTheirTitles() {
  static const bool installed = [] {
    const GType widget = g_type_from_name("GtkWidget");
    const guint realize = widget != 0 ? g_signal_lookup("realize", widget) : 0;
    if (realize != 0) g_signal_add_emission_hook(realize, 0, WidenForTitle, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

}  // namespace

long MessageDialogStyle(uint32_t style) {
  return ButtonsAndDefault(style) | Icon(style) | wxCENTRE | ((style & MB_TOPMOST) != 0 ? wxSTAY_ON_TOP : 0);
}

int MessageBoxAnswer(uint32_t style, int dialogResult) {
  const uint32_t set = ButtonSet(style);
  switch (dialogResult) {
    case wxID_OK: return set == MB_RETRYCANCEL ? IDRETRY : IDOK;
    case wxID_YES: return set == MB_ABORTRETRYIGNORE ? IDABORT : IDYES;
    case wxID_NO: return set == MB_ABORTRETRYIGNORE ? IDRETRY : IDNO;
    case wxID_CANCEL:
      // A box with an OK button only is closed with Esc or its close box: that is OK.
      if (set == MB_ABORTRETRYIGNORE) return IDIGNORE;
      if (set == MB_YESNO) return IDNO;
      if (set == MB_OK || set > MB_RETRYCANCEL) return IDOK;
      return IDCANCEL;
    default: return DefaultMessageBoxAnswer(style);
  }
}

int ShowMessageDialog(wxWindow* parent, std::string_view text, uint32_t style, std::string_view caption) {
  const std::string title = caption.empty() ? LoadResourceString(AFX_IDS_APP_TITLE) : std::string(caption);
  if (!wxIsMainThread()) {
    // The toolkit's windows belong to the GUI thread; a worker cannot wait for one here
    // without risking a deadlock with a GUI thread that waits for the worker.
    wxLogMessage("[message box %#x] %s", static_cast<unsigned>(style), ToWxString(text));
    return DefaultMessageBoxAnswer(style);
  }
  WidenBoxesForTheirTitles();
  wxMessageDialog dialog(parent != nullptr ? parent : GetLastActivePopup(), ToWxString(text), ToWxString(title),
                         MessageDialogStyle(style));
  if (ButtonSet(style) == MB_ABORTRETRYIGNORE) {
    dialog.SetYesNoCancelLabels(_("&Abort"), _("&Retry"), _("&Ignore"));
  } else if (ButtonSet(style) == MB_RETRYCANCEL) {
    dialog.SetOKCancelLabels(_("&Retry"), wxID_CANCEL);
  }
  return MessageBoxAnswer(style, dialog.ShowModal());
}

int AppMessageBox(wxWindow* parent, std::string_view text, uint32_t style, uint32_t /*helpId*/) {
  return ShowMessageDialog(parent, text, style, LoadResourceString(AFX_IDS_APP_TITLE));
}

int AppMessageBoxId(wxWindow* parent, uint32_t stringId, uint32_t style, uint32_t helpId) {
  return AppMessageBox(parent, LoadResourceString(stringId), style, helpId);
}

void InstallMessageDialogs() {
  Platform::SetMessageBoxHandler([](const Platform::MessageBoxRequest& request) {
    return ShowMessageDialog(nullptr, request.text, request.style, request.caption);
  });
}

void UninstallMessageDialogs() { Platform::SetMessageBoxHandler({}); }
