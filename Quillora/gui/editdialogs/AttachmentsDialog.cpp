// The attachments box.
#include "Quillora/gui/editdialogs/AttachmentsDialog.h"

#include <memory>
#include <vector>

#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/gui/base/FileChooser.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editdialogs/AttachmentEdits.h"

// Shows a message's attachments in a list and writes each change to the message at once, so
// closing has nothing left to save. The constructor fills the list and the reload box from the
// message before binding the handlers. Adding and deleting go through the AttachmentEdits
// functions, and the list repeats each step so that its row numbers stay equal to the attachment
// indices. The message must outlive the dialog.
CAttachmentsDialog::CAttachmentsDialog(CMimeMessage& message, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Attachments"), m_message(message) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  m_list = new wxListCtrl(this, IDC_ATTACHMENT_LIST, wxDefaultPosition, ConvertDialogToPixels(wxSize(130, 120)),
                          wxLC_LIST | wxLC_ALIGN_LEFT | wxBORDER_THEME);
  for (const std::string& name : AttachmentNames(message)) m_list->InsertItem(m_list->GetItemCount(), ToWxString(name));
  top->Add(m_list, 1, wxEXPAND);
  auto* side = new wxBoxSizer(wxVERTICAL);
  side->Add(new wxButton(this, IDC_ATTACHMENT_ADD, "&Add..."), 0, wxEXPAND | wxBOTTOM, 6);
  m_delete = new wxButton(this, IDC_ATTACHMENT_DELETE, "&Delete");
  m_delete->Disable();
  side->Add(m_delete, 0, wxEXPAND);
  top->Add(side, 0, wxLEFT, 8);
  sizer->Add(top, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  m_reload = new wxCheckBox(this, IDC_ATTACHMENT_RELOAD, "&Reload all attachments from disk before sending");
  m_reload->SetValue(IsAttachmentReloadOn(message));
  sizer->Add(m_reload, 0, wxLEFT | wxRIGHT | wxTOP, 10);

  auto* buttons = new wxStdDialogButtonSizer;
  auto* close = new wxButton(this, wxID_OK, "Close");
  close->SetDefault();
  buttons->AddButton(close);
  buttons->AddButton(new wxButton(this, wxID_HELP));
  buttons->Realize();
  sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  CentreOnParent();

  // Esc has nothing to cancel: every change is in the message already.
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseDialogWith(*this, wxID_OK); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CloseDialogWith(*this, wxID_OK); }, wxID_OK);
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CAttachmentsDialog::OnSelectionChanged, this);
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CAttachmentsDialog::OnSelectionChanged, this);
  m_reload->Bind(wxEVT_CHECKBOX, &CAttachmentsDialog::OnReload, this);
  Bind(wxEVT_BUTTON, &CAttachmentsDialog::OnAdd, this, IDC_ATTACHMENT_ADD);
  Bind(wxEVT_BUTTON, &CAttachmentsDialog::OnDelete, this, IDC_ATTACHMENT_DELETE);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_ATTACHMENTS); });
}

// Recomputed from the whole list, because deselecting one entry can leave others selected.
void CAttachmentsDialog::UpdateDeleteButton() {
  // Asked item by item: the generic list's selection count keeps deleted entries.
  m_delete->Enable(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) != -1);
}

void CAttachmentsDialog::OnSelectionChanged(wxListEvent& event) {
  UpdateDeleteButton();
  event.Skip();
}

void CAttachmentsDialog::OnReload(wxCommandEvent&) { SetAttachmentReload(m_message, m_reload->GetValue()); }

void CAttachmentsDialog::OnAdd(wxCommandEvent&) {
  CFileChooser browse(this, "Browse", wxString(), "All Files (*.*)|*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (browse.ShowModal() != wxID_OK) return;
  // The message is changed first: if the file can't be read, the exception leaves before a row is
  // added, and list and message still match.
  const std::string name = AddAttachmentFile(m_message, browse.GetChosenPath());
  m_list->InsertItem(m_list->GetItemCount(), ToWxString(name));
}

void CAttachmentsDialog::OnDelete(wxCommandEvent&) {
  std::vector<long> selected;
  // The search starts after the given item, so -1 begins at the first row. All indices are
  // collected before the first deletion shifts any row.
  for (long item = -1; (item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
    selected.push_back(item);
  if (m_list->GetItemCount() == 0 || selected.empty()) return;
  // No is the default button, and any answer other than Yes leaves everything as it was.
  if (AttachmentDeletionNeedsQuestion(static_cast<size_t>(m_list->GetItemCount())) &&
      AppMessageBox(this, kRemoveAttachmentsQuestion,
                    Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_DEFBUTTON2,
                    DialogHelpId(IDD_ATTACHMENTS)) != Platform::IDYES)
    return;
  {
    // Held by pointer so that repainting is frozen only for several deletions; the end of this
    // block lifts the freeze before the list takes the focus.
    std::unique_ptr<wxWindowUpdateLocker> frozen;
    if (selected.size() > 1) frozen = std::make_unique<wxWindowUpdateLocker>(m_list);
    // The callback drops each row right after its attachment, highest first, so the indices still
    // to come stay valid in both.
    const long focus = DeleteAttachments(m_message, selected, [this](long index) { m_list->DeleteItem(index); });
    // Clears the marks left on the surviving rows, so that just the row chosen below carries the
    // focus mark.
    for (long item = 0; item < m_list->GetItemCount(); ++item)
      m_list->SetItemState(item, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // The row gets the focus mark but isn't selected, so a second press of Delete can't remove it
    // unasked. -1 means that no row is left to mark.
    if (focus >= 0) m_list->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  }
  m_list->SetFocus();
  // With nothing selected any more, this disables Delete until the user picks an entry again.
  UpdateDeleteButton();
}
