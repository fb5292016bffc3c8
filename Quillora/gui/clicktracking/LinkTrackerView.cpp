// The tracked links' page.
#include "Quillora/gui/clicktracking/LinkTrackerView.h"

#include <wx/sizer.h>
#include <wx/wupdlock.h>

#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/clicktracking/LinkEditorDialog.h"
#include "Quillora/messaging/DataFieldSetters.h"

namespace {

// Shows the link model's collection as a three-column list and turns commands, double clicks and
// keys into model calls. Adding and editing work on a separate link editor that the dialog fills,
// and the model gets its link only after OK. Rows are written in ShowLinks alone, and handlers
// pass row numbers to the model, so row order must stay link order.
constexpr const char* kEmptyListText = "Click the 'New' toolbar button to create a click-through tracking link.";
constexpr int kNameWidth = 100;
constexpr int kClicksWidth = 50;
// The 100 and 50 of the outer columns plus 10 left unused.
constexpr int kFixedWidths = 160;

}  // namespace

CLinkTrackerView::CLinkTrackerView(wxWindow* parent, std::string storePath, std::string script)
    : wxPanel(parent, IDC_LINK_TRACKER_VIEW),
      m_model(storePath.empty() ? GetLinkTrackerFilePath() : std::move(storePath),
              script.empty() ? LinkTracker::GetTrackingScriptUrl() : std::move(script)) {
  m_list = new CListCtrlEx(this, IDC_LINK_LIST, wxLC_REPORT, kEmptyListText);
  m_list->InsertColumn(0, "Link ID", wxLIST_FORMAT_LEFT);
  m_list->InsertColumn(1, "URL", wxLIST_FORMAT_LEFT);
  m_list->InsertColumn(2, "Clicks", wxLIST_FORMAT_LEFT);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_list, 1, wxEXPAND);
  SetSizer(sizer);

  // The list must exist before the view is attached, because ShowLinks writes into it.
  m_model.SetView(this);
  m_model.Load();

  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EditSelected(); });
  m_list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_DELETE || key == WXK_NUMPAD_DELETE || key == WXK_BACK) {
      DeleteSelected();
    } else {
      // Without Skip the list would lose its own handling of the other keys.
      event.Skip();
    }
  });
  m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    FitColumns();
    event.Skip();
  });
}

// Detaches the view first, so the model holds no pointer to a page being destroyed.
CLinkTrackerView::~CLinkTrackerView() { m_model.SetView(nullptr); }

bool CLinkTrackerView::IsCommandEnabled(int command) const {
  switch (command) {
    case ID_LINK_NEW:
    case ID_LINK_SYNCHRONIZE: return true;
    case ID_LINK_DELETE: return m_list->GetSelectedItemCount() > 0;
    case ID_LINK_EDIT: return m_list->GetSelectedItemCount() == 1;
    default: return false;
  }
}

void CLinkTrackerView::OnCommand(int command) {
  switch (command) {
    case ID_LINK_NEW: AddLink(); return;
    case ID_LINK_DELETE: DeleteSelected(); return;
    case ID_LINK_EDIT: EditSelected(); return;
    case ID_LINK_SYNCHRONIZE: Synchronize(); return;
    default: return;
  }
}

void CLinkTrackerView::AddLink() {
  LinkTracker::CLinkEditor editor(LinkTracker::CLink("", "", 0, 0));
  CLinkEditorDialog dialog(this, editor);
  if (dialog.ShowModal() != wxID_OK) return;
  m_model.Add(editor.GetLink(), WaitParent());
}

void CLinkTrackerView::EditSelected() {
  if (!m_model.Select(FirstSelected())) return;
  LinkTracker::CLinkEditor editor(m_model.GetEditor().GetSelected());
  CLinkEditorDialog dialog(this, editor);
  if (dialog.ShowModal() != wxID_OK) return;
  m_model.UpdateSelected(editor.GetLink(), WaitParent());
}

void CLinkTrackerView::DeleteSelected() {
  if (!m_model.Select(FirstSelected())) return;
  m_model.DeleteSelected();
}

void CLinkTrackerView::Synchronize() { m_model.Synchronize(WaitParent()); }

void CLinkTrackerView::ShowLinks(const LinkTracker::CLinkCollectionEditor& editor, int selected) {
  // Holds back painting until return, so the emptied list is not seen.
  wxWindowUpdateLocker noRedraw(m_list);
  m_list->DeleteAllItems();
  const LinkTracker::CLinkCollection& links = editor.GetLinks();
  for (size_t i = 0; i < links.GetCount(); ++i) {
    const LinkTracker::CLink link = links.GetLink(i);
    const long row = m_list->InsertItem(static_cast<long>(i), ToWxString(link.GetName()));
    m_list->SetItem(row, 1, ToWxString(link.GetUrl()));
    m_list->SetItem(row, 2, wxString::Format("%d", link.GetClicks()));
  }
  // DeleteAllItems dropped the old selection, so it is set again here; -1 leaves no row selected.
  if (selected != -1) {
    m_list->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(selected);
  }
}

// Starting at -1 includes row 0 in the search. With rows 2 and 5 selected the answer is 2, so
// DeleteSelected acts on row 2 only.
int CLinkTrackerView::FirstSelected() const {
  return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

// The pointer is a wxWindow* when it becomes void*, so the receiver must cast back to exactly that
// type.
void* CLinkTrackerView::WaitParent() { return static_cast<wxWindow*>(wxGetTopLevelParent(this)); }

void CLinkTrackerView::FitColumns() {
  const int width = m_list->GetClientSize().x;
  m_list->SetColumnWidth(0, FromDIP(kNameWidth));
  // At 100% scaling a client width of 500 gives 340 here. At 160 or less the column gets 0, since
  // wxWidgets takes -1 and -2 as autosize requests.
  m_list->SetColumnWidth(1, width > FromDIP(kFixedWidths) ? width - FromDIP(kFixedWidths) : 0);
  m_list->SetColumnWidth(2, FromDIP(kClicksWidth));
}
