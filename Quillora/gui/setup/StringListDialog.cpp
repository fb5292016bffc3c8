// The string list dialog; see StringListDialog.h.
#include "Quillora/gui/setup/StringListDialog.h"

#include <algorithm>
#include <numeric>

#include <wx/button.h>
#include <wx/sizer.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/WxText.h"

// Shows a list of texts and reports the picked one as an index into the caller's vector, whatever
// order the list displays. The constructor sorts indexes, not the texts, and stores each index as
// item data, which PressOK reads back into m_result. Selection events go to UpdateOK, which
// enables the button; the button and a double-click both end in PressOK. ChooseStringFromList
// wraps the modal run.
CStringListDialog::CStringListDialog(wxWindow* parent, const std::vector<std::string>& texts, const wxString& caption,
                                     bool sorted, int preselect)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_texts(texts) {
  const int gap = FromDIP(7);
  long style = wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_HEADER | wxBORDER_SUNKEN;
  m_list = new wxListCtrl(this, IDC_STRING_LIST, wxDefaultPosition, wxSize(FromDIP(260), FromDIP(180)), style);
  m_list->AppendColumn(wxString());
  // The toolkit's list keeps no sort order of its own: the texts go in already sorted
  // (ascending, without regard to case, as a sorted list control orders them).
  std::vector<size_t> order(texts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (sorted) {
    // The texts "b", "C", "a" give the order 2, 0, 1. The stable sort leaves texts that differ
    // only in case in the caller's order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return ToWxString(texts[a]).CmpNoCase(ToWxString(texts[b])) < 0;
    });
  }
  for (size_t i : order) {
    const long item = m_list->InsertItem(m_list->GetItemCount(), ToWxString(texts[i]));
    if (item < 0) ThrowInternalError("StringListDialog", 88);
    m_list->SetItemData(item, static_cast<long>(i));
  }
  // With sorting the items moved: find the preselected one by its data.
  for (long item = 0; preselect >= 0 && item < m_list->GetItemCount(); ++item) {
    // A preselect value beyond the last text matches no item, and the list opens without a
    // selection.
    if (m_list->GetItemData(item) == static_cast<wxUIntPtr>(preselect)) {
      m_list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
      m_list->EnsureVisible(item);
    }
  }
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK);
  ok->SetDefault();
  m_ok = ok;
  buttons->Add(ok);
  buttons->Add(new wxButton(this, wxID_CANCEL), 0, wxLEFT, gap);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_list, 1, wxEXPAND | wxALL, gap);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
  SetSizerAndFit(top);
  CentreOnParent();

  // The event is not skipped, so wxDialog's own OK handling does not run and the dialog cannot
  // close before PressOK has set the result.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOK(); }, wxID_OK);
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { UpdateOK(); event.Skip(); });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) { UpdateOK(); event.Skip(); });
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    if (m_list->GetSelectedItemCount() == 1) PressOK();
  });
  m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Put off until the size event has been handled, so that the column is fitted to the new
    // client width.
    CallAfter([this] { FitColumn(); });
  });
  FitColumn();
  // The preselection was made before the selection handlers were bound, so the button's first
  // state has to be set by hand.
  UpdateOK();
}

void CStringListDialog::UpdateOK() { m_ok->Enable(m_list->GetSelectedItemCount() == 1); }

void CStringListDialog::FitColumn() { m_list->SetColumnWidth(0, m_list->GetClientSize().x); }

void CStringListDialog::PressOK() {
  // Cleared first, so that a press without a selection cannot return the index of an earlier one.
  m_result = -1;
  if (m_list->GetSelectedItemCount() == 1) {
    const long item = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (item < 0) ThrowInternalError("StringListDialog", 143);
    const wxUIntPtr index = m_list->GetItemData(item);
    // The item data must be a valid position in m_texts, since the caller uses the result as an
    // index.
    if (index >= m_texts.size()) ThrowInternalError("StringListDialog", 137);
    m_result = static_cast<int>(index);
  }
  // EndModal may only be called during a modal run; otherwise just the return code is set.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
  }
}

bool ChooseStringFromList(wxWindow* parent, const wxString& caption, const std::vector<std::string>& texts,
                          bool sorted, int preselect, int& index) {
  CStringListDialog dialog(parent, texts, caption, sorted, preselect);
  if (dialog.ShowModal() != wxID_OK) {
    index = -1;
    return false;
  }
  index = dialog.GetResult();
  // OK with no single item selected counts as no choice, just as Cancel does.
  return index != -1;
}
