// The custom-field dialogs of the prospect dialog.
#include "Quillora/gui/prospects/MemberCustomFieldsDialogs.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Platform/FileSystem.h"
#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ByteLimit.h"
#include "Quillora/store/CustomFields.h"

namespace {

// Two dialogs list and edit a prospect's custom fields, while a shared presenter holds the edit
// state and each dialog attaches itself to it as a view. Editing a row runs in a fixed order:
// BeginEdit has to succeed, then the field dialog opens, and its Ok commits the edit or its Cancel
// drops it. The list dialog's own Ok then saves through the presenter, and its Cancel detaches
// from it.
void ShowInternalError(const std::string& text) { AppMessageBox(text, Platform::MB_OK); }

}  // namespace

CMemberCustomFieldsDialog::CMemberCustomFieldsDialog(CMemberCustomFieldsPresenter& presenter, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Prospect Custom Fields"), m_presenter(presenter) {
  const int gap = FromDIP(7);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  m_list = new wxListCtrl(this, IDC_CUSTOM_FIELDS_LIST, wxDefaultPosition, wxSize(FromDIP(300), FromDIP(260)),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_HEADER);
  middle->Add(m_list, 1, wxEXPAND);
  m_edit = new wxButton(this, IDC_CUSTOM_FIELDS_EDIT, "&Edit...");
  m_edit->Disable();
  middle->Add(m_edit, 0, wxLEFT, gap);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(middle, 1, wxEXPAND | wxALL, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);

  // Selecting and deselecting share this handler, which counts the selection afresh instead of
  // relying on the order of the two events.
  const auto updateEdit = [this](wxListEvent&) { m_edit->Enable(m_list->GetSelectedItemCount() == 1); };
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, updateEdit);
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, updateEdit);
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { Edit(); });
  m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Edit(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Ok(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, wxID_CANCEL);
  // Closing the window takes the same path as the Cancel button, so the presenter is detached then
  // too.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_MEMBER_CUSTOM_FIELDS); });
  // Attached last, because SetFieldNames and SetFieldName work on the list control built above.
  m_presenter.AttachListView(this);
}

bool CMemberCustomFieldsDialog::SetFieldNames(const std::vector<std::string>& names) {
  // ClearAll removes the columns along with the rows, so the single column is added again on each
  // call; a report list shows no rows without one.
  m_list->ClearAll();
  m_list->AppendColumn(wxString());
  // Inserting at the current count appends, so row n holds names[n]. Edit relies on this when it
  // passes the selected row to the presenter as the field's index.
  for (const std::string& name : names) m_list->InsertItem(m_list->GetItemCount(), ToWxString(name));
  m_list->SetColumnWidth(0, m_list->GetClientSize().GetWidth());
  return true;
}

bool CMemberCustomFieldsDialog::SetFieldName(int index, const std::string& name) {
  // With three rows, indexes 0 to 2 are accepted; -1 and 3 return false and change nothing.
  if (index < 0 || index >= m_list->GetItemCount()) return false;
  m_list->SetItemText(index, ToWxString(name));
  return true;
}

void CMemberCustomFieldsDialog::Edit() {
  // Activating a row comes here without going through the button, so the button's enabled state is
  // no guard and the count is checked again.
  if (m_list->GetSelectedItemCount() != 1) return;
  const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (!m_presenter.BeginEdit(static_cast<int>(row))) {
    ShowInternalError(InternalErrorTextHere());
    return;
  }
  CMemberCustomFieldDialog field(m_presenter, this);
  // The result is not needed: the field dialog has told the presenter to commit or cancel before
  // it closes.
  field.ShowModal();
}

void CMemberCustomFieldsDialog::Ok() {
  if (m_presenter.Save()) {
    CloseDialogWith(*this, wxID_OK);
    return;
  }
  // A failed save still closes the dialog, but with the cancel result, so the caller can tell that
  // nothing was confirmed.
  ShowInternalError(InternalErrorTextHere());
  CloseDialogWith(*this, wxID_CANCEL);
}

void CMemberCustomFieldsDialog::Cancel() {
  if (!m_presenter.Detach()) ShowInternalError(InternalErrorTextHere());
  CloseDialogWith(*this, wxID_CANCEL);
}

CMemberCustomFieldDialog::CMemberCustomFieldDialog(CMemberCustomFieldsPresenter& presenter, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Prospect Custom Field Properties"), m_presenter(presenter) {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "&Name:"), 0, wxLEFT | wxRIGHT | wxTOP, gap);
  m_name = new wxTextCtrl(this, IDC_CUSTOM_FIELD_NAME);
  // Only the name is held to a byte limit; the value box gets none here.
  HoldBoxToBytes(*m_name, static_cast<size_t>(CMemberCustomFields::GetMaxFieldNameLength()));
  top->Add(m_name, 0, wxEXPAND | wxALL, gap);
  top->Add(new wxStaticText(this, wxID_ANY, "&Value:"), 0, wxLEFT | wxRIGHT, gap);
  m_value = new wxTextCtrl(this, IDC_CUSTOM_FIELD_VALUE, wxString(), wxDefaultPosition,
                           wxSize(FromDIP(320), FromDIP(120)), wxTE_MULTILINE);
  top->Add(m_value, 1, wxEXPAND | wxALL, gap);
  top->Add(MakeDialogButtons(this, DialogHelp::kWithout), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Ok(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, wxID_CANCEL);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_MEMBER_CUSTOM_FIELD); });
  // Both boxes must exist by now, since ShowField writes to them.
  m_presenter.AttachFieldView(this);
}

bool CMemberCustomFieldDialog::ShowField(const std::string& name, const std::string& value) {
  m_name->ChangeValue(ToWxString(name));
  // The box shows lines; the stored value keeps CR LF between them.
  m_value->ChangeValue(ToWxString(Platform::FromCrLf(value)));
  return true;
}

bool CMemberCustomFieldDialog::Ok() {
  CutBoxToBytes(*m_name, static_cast<size_t>(CMemberCustomFields::GetMaxFieldNameLength()));
  // Line ends are first reduced to the box's form and then expanded, so a CR LF already in the
  // text does not gain a second CR.
  const std::string value = Platform::ToCrLf(Platform::FromCrLf(ToUtf8(m_value->GetValue())));
  // The calls stop at the first failure, and nothing is committed unless both the value and the
  // name were accepted. The dialog then stays open, and the next OK hands both over again.
  if (!m_presenter.SetEditedValue(value) || !m_presenter.SetEditedName(ToUtf8(m_name->GetValue())) ||
      !m_presenter.CommitEdit()) {
    ShowLastErrorText();
    return false;
  }
  CloseDialogWith(*this, wxID_OK);
  return true;
}

bool CMemberCustomFieldDialog::Cancel() {
  // Unlike the list dialog, this one stays open when the presenter refuses to cancel.
  if (!m_presenter.CancelEdit()) {
    ShowLastErrorText();
    return false;
  }
  CloseDialogWith(*this, wxID_CANCEL);
  return true;
}
