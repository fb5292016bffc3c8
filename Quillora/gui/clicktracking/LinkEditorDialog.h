// CLinkEditorDialog: the "Link Properties" box of one tracked link, over a link editor.
//
// The name box and the address box (with "http://" printed in front of it) are filled
// from the editor; below them the data field that messages use for the link follows the
// name as it is typed. OK hands the name as typed and the address (with "http://" put in
// front where needed) to the editor; a name of blanks only is refused by the editor's
// exception, which the program shows, and the box stays open with the name selected.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "Quillora/gui/linktracker/LinkTracker.h"

inline constexpr int IDD_LINK_PROPERTIES = 321;
inline constexpr int IDC_LINK_NAME = 1260;
inline constexpr int IDC_LINK_URL = 1014;
inline constexpr int IDC_LINK_FIELD_SAMPLE = 1261;

class CLinkEditorDialog : public wxDialog, private LinkTracker::CLinkEditor::IView {
 public:
  // editor is not owned; it must live as long as the dialog can be answered.
  CLinkEditorDialog(wxWindow* parent, LinkTracker::CLinkEditor& editor);

  wxTextCtrl* GetNameBox() const { return m_name; }
  wxTextCtrl* GetUrlBox() const { return m_url; }
  wxTextCtrl* GetFieldSample() const { return m_sample; }
  // The window's own name stays reachable beside the view's SetName below.
  using wxDialog::SetName;

 private:
  void SetClicks(int32_t clicks) override;
  void SetImpressions(int32_t impressions) override;
  void SetName(const std::string& name) override;
  void SetUrl(const std::string& url) override;

  void ShowFieldOf(const wxString& name);
  void OnOK(wxCommandEvent& event);

  LinkTracker::CLinkEditor& m_editor;
  wxTextCtrl* m_name;
  wxTextCtrl* m_url;
  wxTextCtrl* m_sample;
};
