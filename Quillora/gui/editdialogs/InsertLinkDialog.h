// CInsertLinkDialog: the editor's "Hyperlink" box. The user types or changes a link's
// address; the button right of the box picks a data field whose placeholder replaces the
// box's selection (or goes in at the caret). The address is given back as typed, empty
// or not.
#pragma once

#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "Quillora/messaging/DataFieldCatalogues.h"

inline constexpr int IDD_HYPERLINK = 382;
inline constexpr int IDC_LINK_ADDRESS = 1014;
inline constexpr int IDC_LINK_DATA_FIELD = 1282;

class CInsertLinkDialog : public wxDialog {
 public:
  CInsertLinkDialog(const std::string& url, DataFieldsPtr catalogue, wxWindow* parent);

  // After OK: the address box's text.
  const std::string& GetUrl() const { return m_url; }

  wxTextCtrl* GetAddressBox() const { return m_address; }
  wxButton* GetDataFieldButton() const { return m_dataField; }

 private:
  void OnDataField(wxCommandEvent& event);
  void OnOK(wxCommandEvent& event);

  DataFieldsPtr m_catalogue;
  wxTextCtrl* m_address;
  wxButton* m_dataField;
  std::string m_url;
};
