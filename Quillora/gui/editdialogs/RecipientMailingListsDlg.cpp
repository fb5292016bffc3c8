// The target autoresponders box.
#include "Quillora/gui/editdialogs/RecipientMailingListsDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Platform/MessageBox.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/store/MailingLists.h"

namespace {

// Shows the live autoresponders as a checkable list and turns the ticks back into GUIDs. The
// constructor takes the recipient's GUIDs and inbox flag, reads the autoresponders from the table,
// builds the entries from both and ticks those that match. List position, entry index and index in
// the vector of ticks are the same number throughout, and OnOK relies on that to map ticks back to
// entries. Only an accepted OK closes the box through CloseDialogWith.
std::vector<std::string> GuidsOf(const CMimeMessageComposer::RecipientMailingLists& recipient) {
  std::vector<std::string> guids;
  for (size_t i = 0; i < recipient.GetListCount(); ++i) guids.push_back(recipient.GetListName(i));
  return guids;
}

}  // namespace

// Delegates to the constructor below with the table GetMailingLists returns, so both ways in build
// the same window.
CRecipientMailingListsDlg::CRecipientMailingListsDlg(const CMimeMessageComposer::RecipientMailingLists& recipient,
                                                     wxWindow* parent)
    : CRecipientMailingListsDlg(recipient, GetMailingLists(), parent) {}

// Members initialise in the order the class declares them: m_entries is built from
// m_autoresponders and m_inboxTest, so it must stay declared after both.
CRecipientMailingListsDlg::CRecipientMailingListsDlg(const CMimeMessageComposer::RecipientMailingLists& recipient,
                                                     CMailingLists& lists, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Message Target Properties", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_guids(GuidsOf(recipient)),
      m_inboxTest(recipient.IsInboxTest()),
      m_autoresponders(ReadTargetAutoresponders(lists)),
      m_entries(BuildTargetEntries(m_autoresponders, m_inboxTest)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "Select one or more autoresponders."), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_list = new CListCtrlEx(this, IDC_TARGET_LIST, wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
  m_list->EnableCheckBoxes();
  m_list->AppendColumn(wxString());
  const std::vector<bool> checked = CheckedTargetEntries(m_entries, m_autoresponders, m_guids);
  for (size_t i = 0; i < m_entries.size(); ++i) {
    // Inserting at index i keeps the row at the position of its entry; sorting the list would
    // break the mapping OnOK uses.
    const long item = m_list->InsertItem(static_cast<long>(i), ToWxString(m_entries[i].text));
    m_list->SetItemData(item, m_entries[i].row);
    m_list->CheckItem(item, checked[i]);
  }
  sizer->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizer(sizer);
  SetSize(ConvertDialogToPixels(wxSize(235, 219)));
  SetMinSize(ConvertDialogToPixels(wxSize(150, 120)));
  // The one column takes the list's width, so long joined names are not cut early.
  m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    m_list->SetColumnWidth(0, m_list->GetClientSize().x);
    // Skip lets the list go on with its own size handling after the column is set.
    event.Skip();
  });
  CentreOnParent();

  Bind(wxEVT_BUTTON, &CRecipientMailingListsDlg::OnOK, this, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_MESSAGE_TARGET); });
}

void CRecipientMailingListsDlg::OnOK(wxCommandEvent&) {
  std::vector<bool> checked;
  for (long item = 0; item < m_list->GetItemCount(); ++item) checked.push_back(m_list->IsItemChecked(item));
  m_guids = GuidsOfCheckedEntries(m_entries, checked, m_autoresponders);
  // Returning without closing leaves the ticks on screen, so the user can choose and press OK
  // again.
  if (m_guids.empty()) {
    AppMessageBox(this, kSelectAtLeastOneItem, Platform::MB_OK | Platform::MB_ICONERROR, DialogHelpId(IDD_MESSAGE_TARGET));
    return;
  }
  CloseDialogWith(*this, wxID_OK);
}
