// The wait dialog's window and its view of the wait-dialog state.
#include "Quillora/gui/shell/WaitDlg.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/KeptFocus.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/Separator.h"
#include "Quillora/Shared/Utility/WaitDialog.h"

namespace {

constexpr int kPulseMilliseconds = 50;
constexpr int kIndentBlanksPerLevel = 4;

wxString DetailsLabel(bool shown) {
  return ToWxString(LoadResourceString(shown ? IDS_WAIT_DETAILS_HIDE : IDS_WAIT_DETAILS_SHOW));
}

}  // namespace

CWaitDlg::CWaitDlg(wxWindow* parent)
    : wxDialog(parent, IDD_WAIT, _("Quillora - Please wait..."), wxDefaultPosition, wxDefaultSize, wxCAPTION),
      m_pulse(this) {
  const int gap = FromDIP(7);
  m_progressText = new wxStaticText(this, IDC_WAIT_PROGRESS_TEXT, _("Progress:"), wxDefaultPosition,
                                    wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  m_gauge = new wxGauge(this, IDC_WAIT_PROGRESS, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
  m_gauge->SetForegroundColour(*wxBLUE);
  m_stop = new wxButton(this, IDC_WAIT_STOP, _("&Stop"));
  m_stop->Disable();
  m_details = new wxButton(this, IDC_WAIT_DETAILS, DetailsLabel(true));
  m_separator = new CSeparator(this, IDC_WAIT_SEPARATOR, wxString(), wxDefaultPosition, wxSize(-1, 2));
  m_actionsLabel = new wxStaticText(this, wxID_ANY, _("Actions:"));
  m_actions = new wxListCtrl(this, IDC_WAIT_ACTIONS, wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  m_actions->InsertColumn(0, wxString());
  auto* images = new wxImageList(16, 16);
  images->Add(wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_LIST, wxSize(16, 16)));
  images->Add(wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_LIST, wxSize(16, 16)));
  images->Add(wxArtProvider::GetBitmap(wxART_CROSS_MARK, wxART_LIST, wxSize(16, 16)));
  m_actions->AssignImageList(images, wxIMAGE_LIST_SMALL);
  // The lines never look selected: a selection is taken back at once.
  m_actions->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    m_actions->SetItemState(event.GetIndex(), 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  });
  m_actions->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    FitColumn();
  });

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(m_stop, 0, wxRIGHT, gap);
  buttons->Add(m_details);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_progressText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(m_gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(buttons, 0, wxEXPAND | wxALL, gap);
  top->Add(m_separator, 0, wxEXPAND | wxLEFT | wxRIGHT, gap);
  top->Add(m_actionsLabel, 0, wxLEFT | wxRIGHT | wxTOP, gap);
  top->Add(m_actions, 1, wxEXPAND | wxALL, gap);
  SetSizer(top);

  const int width = ConvertDialogToPixels(wxSize(280, 177)).x;
  SetSize(wxSize(width, kHeightWithDetails));

  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_gauge->Pulse(); });
  m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowDetails(!m_detailsShown); });
  // Neither Esc nor the close box stops the operation behind the dialog.
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) { event.Veto(); });
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) event.Skip();
  });

  ShowDetails(ReadIntSettingByKey(kShowWaitDetails) != 0);
}

void CWaitDlg::FitColumn() {
  if (m_actions->GetColumnCount() > 0) m_actions->SetColumnWidth(0, m_actions->GetClientSize().x);
}

void CWaitDlg::AddMessage(const wxString& text, int level) {
  const wxString indented = wxString(' ', static_cast<size_t>(std::max(level, 0) * kIndentBlanksPerLevel)) + text;
  const long item = m_actions->InsertItem(m_actions->GetItemCount(), indented, kImageRunning);
  m_actions->EnsureVisible(item);
  FitColumn();
  m_progressText->SetLabelText(text);  // an '&' in the text is shown, not a mnemonic
}

void CWaitDlg::MarkLastMessageDone() { MarkLastRunningMessage(kImageDone); }

void CWaitDlg::MarkLastMessageFailed() { MarkLastRunningMessage(kImageFailed); }

void CWaitDlg::MarkLastRunningMessage(int image) {
  for (long item = m_actions->GetItemCount() - 1; item >= 0; --item) {
    wxListItem info;
    info.SetId(item);
    info.SetMask(wxLIST_MASK_IMAGE);
    if (m_actions->GetItem(info) && info.GetImage() == kImageRunning) {
      m_actions->SetItemImage(item, image);
      return;
    }
  }
}

void CWaitDlg::SetProgressRange(int range) {
  if (range <= 0) {
    m_gauge->Pulse();
    m_pulse.Start(kPulseMilliseconds);
    return;
  }
  m_pulse.Stop();
  m_gauge->SetRange(range);
  m_gauge->SetValue(0);
}

void CWaitDlg::StepProgress(int n) {
  if (m_pulse.IsRunning()) return;  // the animation has no position
  m_gauge->SetValue(std::clamp(m_gauge->GetValue() + n, 0, m_gauge->GetRange()));
}

void CWaitDlg::FillProgress() {
  m_pulse.Stop();
  m_gauge->SetValue(m_gauge->GetRange());
}

void CWaitDlg::ShowDetails(bool show) {
  m_detailsShown = show;
  m_separator->Show(show);
  m_actionsLabel->Show(show);
  m_actions->Show(show);
  m_details->SetLabel(DetailsLabel(show));
  // The fixed heights, unless the controls need more (larger fonts or themes).
  const int needed = ClientToWindowSize(GetSizer()->CalcMin()).y;
  const int height = std::max(show ? kHeightWithDetails : kHeightWithoutDetails, needed);
  const wxRect rect = GetRect();
  SetSize(rect.x, rect.y, rect.width, height);
  Layout();
  Refresh();
}

namespace {

// The drawn dialog: one window at a time, created by the outermost level.
class CWaitDialogWindowView : public IWaitDialogView {
 public:
  void Create(void* parent) override {
    wxWindow* owner = static_cast<wxWindow*>(parent);
    if (owner == nullptr) owner = GetLastActivePopup();
    m_level = 0;
    // Disabling takes the keyboard focus away from the windows, and enabling them again
    // does not give it back: it is given back by hand when the dialog goes.
    m_focus = wxWindow::FindFocus();
    m_keptFocus = std::make_unique<CKeptFocus>();
    m_window = new CWaitDlg(owner);
    // Every other top-level window waits, not only the owner: a second window of the
    // program must not start work while this operation holds the tables.
    m_disabler = std::make_unique<wxWindowDisabler>(m_window);
    m_window->CentreOnParent();
    m_window->Show();
  }
  void AddLine(const std::string& text) override {
    if (m_window != nullptr) m_window->AddMessage(ToWxString(text), m_level);
    ++m_level;
  }
  void SetProgressRange(int range) override {
    if (m_window != nullptr) m_window->SetProgressRange(range);
  }
  void StepProgress(int n) override {
    if (m_window != nullptr) m_window->StepProgress(n);
  }
  void TickLastLine() override {
    if (m_window != nullptr) m_window->MarkLastMessageDone();
    m_level = std::max(m_level - 1, 0);
  }
  void FailLastLine() override {
    if (m_window != nullptr) m_window->MarkLastMessageFailed();
    m_level = std::max(m_level - 1, 0);
  }
  void Destroy() override {
    if (m_window != nullptr) {
      m_window->FillProgress();
      m_window->Update();
      WriteIntSettingByKey(m_window->IsDetailsShown() ? 1 : 0, kShowWaitDetails);
    }
    m_disabler.reset();
    // The windows under the one in use too: each gets its control back.
    if (m_keptFocus) m_keptFocus->Restore();
    m_keptFocus.reset();
    if (m_window != nullptr) {
      wxWindow* owner = m_window->GetParent();
      m_window->Destroy();
      m_window = nullptr;
      if (m_focus && !m_focus->IsBeingDeleted()) {
        m_focus->SetFocus();
      } else if (owner != nullptr && !owner->IsBeingDeleted()) {
        owner->SetFocus();
      }
    }
    m_focus = nullptr;
  }

  CWaitDlg* Window() const { return m_window; }

 private:
  CWaitDlg* m_window = nullptr;
  std::unique_ptr<wxWindowDisabler> m_disabler;
  std::unique_ptr<CKeptFocus> m_keptFocus;
  wxWeakRef<wxWindow> m_focus;  // where the keyboard was before the windows were disabled
  int m_level = 0;
};

CWaitDialogWindowView& TheView() {
  static CWaitDialogWindowView* view = new CWaitDialogWindowView;  // outlives every scope
  return *view;
}

// At most this many rounds of idle work a pump: a window that asks for idle time again
// and again must not keep the operation from going on.
constexpr int kMaxIdleRounds = 100;

bool PumpGuiThread() {
  if (!wxIsMainThread() || wxTheApp == nullptr) return false;
  wxTheApp->Yield(true);
  for (int round = 0; round < kMaxIdleRounds && wxTheApp->ProcessIdle(); ++round) {
  }
  CGuiApp* app = GetGuiApp();
  return app != nullptr && app->TakeQuitRequest();
}

}  // namespace

CWaitDlg* GetWaitDlg() { return TheView().Window(); }

void InstallWaitDialog() {
  SetWaitDialogView(&TheView());
  SetWaitPump(PumpGuiThread);
}

void UninstallWaitDialog() {
  SetWaitPump({});
  SetWaitDialogView(nullptr);
}
