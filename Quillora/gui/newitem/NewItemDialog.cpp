// The New dialog.
#include "Quillora/gui/newitem/NewItemDialog.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"

namespace {

// Shows the offered kinds in an icon list and passes each selection change to the editor model,
// which answers through the view interface with the description and the OK state. The constructor
// must build the controls before it registers itself as the view and calls Init, because Init
// calls straight back into SetItems and EnableOK. Creation goes through the model too, so the
// dialog keeps no selection of its own.
constexpr int kIconSize = 32;

}  // namespace

CNewItemDialog::CNewItemDialog(CNewItemEditor& editor, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "New", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_editor(editor) {
  const int gap = FromDIP(7);
  m_list = new wxListCtrl(this, IDC_NEW_ITEM_LIST, wxDefaultPosition, FromDIP(wxSize(560, 96)),
                          wxLC_ICON | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_SUNKEN);
  m_description = new wxTextCtrl(this, IDC_NEW_ITEM_DESCRIPTION, wxString(), wxDefaultPosition,
                                 FromDIP(wxSize(560, 64)), wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(m_description, 0, wxEXPAND | wxALL, gap);
  top->Add(MakeDialogButtons(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(top);
  FindWindow(wxID_OK)->SetLabel("&New...");
  Layout();
  Fit();
  CentreOnParent();
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_NEW_ITEM); });

  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CNewItemDialog::OnSelectionChanged, this);
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CNewItemDialog::OnSelectionChanged, this);
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CreateAndEnd(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CreateAndEnd(); }, wxID_OK);

  m_editor.SetView(this);
  m_editor.Init();
}

// The editor is held by reference and can outlive the dialog. With its view cleared, a later
// Select or Init finds null and leaves the destroyed controls alone.
CNewItemDialog::~CNewItemDialog() { m_editor.SetView(nullptr); }

void CNewItemDialog::CreateAndEnd() {
  // A failing creation throws before the dialog ends, so it stays open.
  m_editor.CreateSelected();
  CloseDialogWith(*this, wxID_OK);
}

void CNewItemDialog::SetItems(const CNewItemList& items, int defaultIndex) {
  m_list->DeleteAllItems();
  // Images are added in the order of the items, so image n belongs to item n and one index serves
  // for both below. AssignImageList hands the image list to the control, which deletes it.
  auto* images = new wxImageList(kIconSize, kIconSize, true, static_cast<int>(items.size()));
  for (const CNewItemPtr& item : items) images->Add(item->GetIcon(kIconSize));
  m_list->AssignImageList(images, wxIMAGE_LIST_NORMAL);
  for (size_t index = 0; index < items.size(); ++index)
    m_list->InsertItem(static_cast<long>(index), ToWxString(items[index]->GetName()), static_cast<int>(index));
  // With two kinds, a default of -1 or 2 ends here with nothing selected and OK disabled; 0 and 1
  // go on.
  if (defaultIndex < 0 || defaultIndex >= m_list->GetItemCount()) {
    m_editor.Select(-1);  // says so in the description box
    return;
  }
  // Each search continues from the row just cleared, until GetNextItem returns -1.
  for (long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = m_list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    m_list->SetItemState(item, 0, wxLIST_STATE_SELECTED);
  m_list->SetItemState(defaultIndex, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  m_list->EnsureVisible(defaultIndex);
  // The toolkit may not report a selection made before the dialog is shown.
  m_editor.Select(defaultIndex);
}

void CNewItemDialog::SetDescription(const std::string& text) { m_description->ChangeValue(ToWxString(text)); }

void CNewItemDialog::EnableOK(bool enable) { FindWindow(wxID_OK)->Enable(enable); }

void CNewItemDialog::OnSelectionChanged(wxListEvent& event) {
  event.Skip();
  // Asks the list rather than the event, so one handler serves selecting and deselecting.
  // GetNextItem gives -1 when nothing is selected, which Select takes as no selection.
  m_editor.Select(static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)));
}
