// The dial-up page; see ConnectionPage.h.
#include "Quillora/gui/setup/ConnectionPage.h"

#include <vector>

#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/dialup/Phonebook.h"
#include "Quillora/gui/base/CommonStrings.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/gui/setup/SetupStrings.h"
#include "Quillora/gui/setup/SetupWizard.h"

namespace {

// Shows the dial-up entries and edits the dial-up settings, either in an options sheet or as a
// wizard step. LoadSettings fills the list first and then m_values, since the stored default is
// checked against the listed names; ShowValues copies m_values to the controls and TakeValues
// copies them back. The entry commands change the phonebook immediately and refill the list, while
// the settings stay in m_values until Save. The methods that fill or read the page check m_list,
// which is null until CreateControls has run.
constexpr const char* kPageCaption = "&Dial-up";

// The search starts before the first item (-1) and ends when GetNextItem returns -1, so the
// indexes come in ascending order. They hold only until the list is refilled.
std::vector<long> SelectedItems(const wxListCtrl* list) {
  std::vector<long> items;
  for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    items.push_back(item);
  }
  return items;
}

}  // namespace

CConnectionProp::CConnectionProp(uint32_t captionId)
    : CPropertyPage(captionId != 0 ? ToWxString(LoadResourceString(captionId)) : wxString(kPageCaption),
                    DialogHelpId(IDD_DIAL_UP)) {}

void CConnectionProp::CreateControls() {
  const int gap = FromDIP(6);
  const int indent = FromDIP(18);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new CSeparator(this, 1139, "Dial-up connections"), 0, wxEXPAND | wxALL, gap);
  auto* intro = new wxStaticText(this, wxID_ANY,
                                 "Select a connection and click \"Set Default\" to select the default dial-up "
                                 "connection used by the program to connect to the Internet.");
  intro->Wrap(FromDIP(400));
  top->Add(intro, 0, wxLEFT | wxRIGHT, indent);

  auto* listRow = new wxBoxSizer(wxHORIZONTAL);
  m_list = new wxListCtrl(this, IDC_DIALUP_LIST, wxDefaultPosition, wxSize(FromDIP(260), FromDIP(120)),
                          wxLC_REPORT | wxLC_NO_HEADER | wxBORDER_SUNKEN);
  // A report-style list shows its items only when it has a column; the title is empty because the
  // header is hidden.
  m_list->AppendColumn(wxString());
  listRow->Add(m_list, 1, wxEXPAND);
  auto* listButtons = new wxBoxSizer(wxVERTICAL);
  listButtons->Add(new wxButton(this, IDC_DIALUP_ADD, "&Add..."), 0, wxEXPAND);
  m_delete = new wxButton(this, IDC_DIALUP_DELETE, "&Delete");
  listButtons->Add(m_delete, 0, wxEXPAND | wxTOP, gap);
  m_edit = new wxButton(this, IDC_DIALUP_EDIT, "&Edit...");
  listButtons->Add(m_edit, 0, wxEXPAND | wxTOP, gap);
  listRow->Add(listButtons, 0, wxLEFT, gap);
  top->Add(listRow, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);

  auto* defaultRow = new wxBoxSizer(wxHORIZONTAL);
  defaultRow->Add(new wxStaticText(this, 1107, "Default:"), 0, wxALIGN_CENTER_VERTICAL);
  // Without auto-resize the label keeps its width when SetLabel changes the name, and a name too
  // long for it ends in an ellipsis.
  m_defaultName = new wxStaticText(this, IDC_DIALUP_DEFAULT_NAME, wxString(), wxDefaultPosition,
                                   wxSize(FromDIP(160), -1), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  defaultRow->Add(m_defaultName, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, gap);
  m_setDefault = new wxButton(this, IDC_DIALUP_SET_DEFAULT, "Se&t Default");
  defaultRow->Add(m_setDefault, 0, wxLEFT, gap);
  top->Add(defaultRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, indent);

  top->Add(new CSeparator(this, 1140, "Dial-up options"), 0, wxEXPAND | wxALL, gap);
  const char* labels[3] = {"&Never dial a connection", "Dial &whenever there is no connection",
                           "Always dial my de&fault connection"};
  const int ids[3] = {IDC_DIAL_NEVER, IDC_DIAL_WHEN_NEEDED, IDC_DIAL_ALWAYS};
  for (int i = 0; i < 3; ++i) {
    // Only the first button carries wxRB_GROUP, which makes the three one exclusive group. The
    // index is also the stored dial mode, so the order of labels and ids must not change.
    m_radios[i] = new wxRadioButton(this, ids[i], labels[i], wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    top->Add(m_radios[i], 0, wxLEFT | wxRIGHT | wxBOTTOM, indent);
  }
  m_hangUp = new wxCheckBox(this, IDC_HANG_UP, "&Hang up after sending and receiving");
  top->Add(m_hangUp, 0, wxLEFT | wxRIGHT | wxBOTTOM, indent);
  SetSizer(top);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddEntry(); }, IDC_DIALUP_ADD);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteEntries(); }, IDC_DIALUP_DELETE);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditEntry(); }, IDC_DIALUP_EDIT);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetDefaultEntry(); }, IDC_DIALUP_SET_DEFAULT);
  for (wxRadioButton* radio : m_radios) {
    radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      // The flag has to be set before TakeValues, which otherwise leaves a mode outside 0..2
      // untouched and would ignore this click.
      m_radioPicked = true;
      TakeValues();
    });
  }
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { UpdateButtons(); event.Skip(); });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) { UpdateButtons(); event.Skip(); });
  // The keys bypass the disabled state of the Delete button, so DeleteEntries itself checks for an
  // empty selection.
  m_list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
    if (event.GetKeyCode() == WXK_BACK || event.GetKeyCode() == WXK_DELETE) DeleteEntries();
  });
  m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // The width is set after the size event has been handled, when the client area has its new
    // size, so the single column fills the list.
    CallAfter([this] { m_list->SetColumnWidth(0, m_list->GetClientSize().x); });
  });
  UpdateButtons();
}

bool CConnectionProp::InWizard() const { return GetSheet() != nullptr && GetSheet()->IsWizardMode(); }

void CConnectionProp::OnInitPage() { LoadSettings(); }

bool CConnectionProp::OnSetActive() {
  if (InWizard()) SetWizardButtonsFor(this);
  return true;
}

// Rebuilding drops the selection, hence the button update at the end. m_values is not touched, so
// unsaved choices survive adding, editing or deleting an entry.
void CConnectionProp::RefillList() {
  if (m_list == nullptr) return;
  std::vector<std::string> names;
  GetRasPhonebookEntries(names);
  m_list->DeleteAllItems();
  for (size_t i = 0; i < names.size(); ++i) m_list->InsertItem(static_cast<long>(i), ToWxString(names[i]));
  UpdateButtons();
}

void CConnectionProp::LoadSettings() {
  if (m_list == nullptr) return;
  RefillList();
  m_list->SetColumnWidth(0, m_list->GetClientSize().x);
  std::vector<std::string> names;
  // The names are taken from the list just filled rather than from a second phonebook query, so
  // the default is checked against exactly what the user sees.
  for (long item = 0; item < m_list->GetItemCount(); ++item) names.push_back(ToUtf8(m_list->GetItemText(item)));
  m_values = ReadDialUpValues(names);
  ShowValues();
}

void CConnectionProp::ShowValues() {
  m_defaultName->SetLabel(ToWxString(m_values.defaultEntry));
  m_hangUp->SetValue(m_values.hangUp);
  // A mode outside 0..2 has no radio button. GTK keeps one button of a group checked
  // whatever we ask, so such a mode is kept until the user picks a button.
  for (int i = 0; i < 3; ++i) m_radios[i]->SetValue(false);
  if (m_values.dialMode >= 0 && m_values.dialMode <= 2) m_radios[m_values.dialMode]->SetValue(true);
  // SetValue sends no radio event, so from here the flag turns true only through a user's click.
  m_radioPicked = false;
  UpdateButtons();
}

DialUpValues CConnectionProp::TakeValues() {
  if (m_list == nullptr) return m_values;
  m_values.hangUp = m_hangUp->GetValue();
  // Decided before the loop changes the mode. With a stored mode of 7 and no click the loop never
  // runs and 7 stays; after a click on the second button it runs and the mode becomes 1.
  const bool shown = m_values.dialMode >= 0 && m_values.dialMode <= 2;
  for (int i = 0; i < 3 && (shown || m_radioPicked); ++i) {
    if (m_radios[i]->GetValue()) m_values.dialMode = i;
  }
  UpdateButtons();
  return m_values;
}

void CConnectionProp::UpdateButtons() {
  const int selected = m_list->GetSelectedItemCount();
  m_delete->Enable(selected >= 1);
  m_edit->Enable(selected == 1);
  m_setDefault->Enable(selected == 1);
}

void CConnectionProp::Save() { SaveDialUpValues(TakeValues()); }

void CConnectionProp::OnOK() {
  if (!InWizard()) Save();  // in a wizard Next or Finish saved already
}

int CConnectionProp::OnWizardNext() {
  Save();
  return kDefaultPage;
}

bool CConnectionProp::OnWizardFinish() {
  Save();
  return true;
}

// TakeValues must come first: ShowValues rewrites every setting control from m_values, so an
// unsaved change of the hang-up box would otherwise be lost. The new default reaches the settings
// only with Save.
void CConnectionProp::SetDefaultEntry() {
  const std::vector<long> selected = SelectedItems(m_list);
  if (selected.size() != 1) return;
  TakeValues();
  m_values.defaultEntry = ToUtf8(m_list->GetItemText(selected.front()));
  ShowValues();
}

void CConnectionProp::AddEntry() {
  (void)CreateRasPhonebookEntry(this);
  RefillList();
}

void CConnectionProp::EditEntry() {
  const std::vector<long> selected = SelectedItems(m_list);
  if (selected.size() != 1) return;
  (void)EditRasPhonebookEntry(this, ToUtf8(m_list->GetItemText(selected.front())));
  RefillList();
  // The refill cleared the selection. It is restored by position, not by name, and only if the
  // list is still long enough.
  if (selected.front() < m_list->GetItemCount()) {
    m_list->SetItemState(selected.front(), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
}

void CConnectionProp::DeleteEntries() {
  const std::vector<long> selected = SelectedItems(m_list);
  if (selected.empty()) return;
  // No is the default button, so a stray Enter deletes nothing.
  if (AppMessageBoxId(IDP_DELETE_SELECTION,
                      Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_DEFBUTTON2) != Platform::IDYES) {
    return;
  }
  // All names are copied before the first deletion, because entries are deleted by name and the
  // indexes mean nothing after the refill.
  std::vector<std::string> names;
  for (long item : selected) names.push_back(ToUtf8(m_list->GetItemText(item)));
  // The drawing comes back when this scope ends, also when a deletion raises (the list then
  // keeps its items and the error reaches the command's error box).
  wxWindowUpdateLocker frozen(m_list);
  for (const std::string& name : names) (void)DeleteRasPhonebookEntry(name);
  RefillList();
}
