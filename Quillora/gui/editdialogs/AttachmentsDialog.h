// CAttachmentsDialog: the attachments of the edited message, changed in place. Add
// attaches a chosen file, Delete removes the selected entries (asking first when the list
// holds more than one), the box below switches reloading the files before sending. Every
// change reaches the message at once, so there is nothing to cancel: Close ends the
// dialog, Esc does nothing, and the close box acts as Close.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

class CMimeMessage;

inline constexpr int IDD_ATTACHMENTS = 293;
inline constexpr int IDC_ATTACHMENT_LIST = 1009;
inline constexpr int IDC_ATTACHMENT_RELOAD = 1011;
inline constexpr int IDC_ATTACHMENT_DELETE = 1032;
inline constexpr int IDC_ATTACHMENT_ADD = 1033;

inline constexpr const char* kRemoveAttachmentsQuestion =
    "Are you sure you want to remove from the message one or more attachments?";

class CAttachmentsDialog : public wxDialog {
 public:
  // The message outlives the dialog.
  CAttachmentsDialog(CMimeMessage& message, wxWindow* parent);

  wxListCtrl* GetList() const { return m_list; }
  wxButton* GetDeleteButton() const { return m_delete; }
  wxCheckBox* GetReloadBox() const { return m_reload; }

 private:
  void OnSelectionChanged(wxListEvent& event);
  void OnReload(wxCommandEvent& event);
  void OnAdd(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  void UpdateDeleteButton();

  CMimeMessage& m_message;
  wxListCtrl* m_list;
  wxButton* m_delete;
  wxCheckBox* m_reload;
};
