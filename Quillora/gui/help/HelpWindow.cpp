// The help window: a frame with a tool bar and a web view, one per process.
#include "Quillora/gui/help/HelpWindow.h"

#include <glib-object.h>
#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/webview.h>

#include "Quillora/gui/base/BesideModalDialog.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WindowPlace.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/help/HelpTopics.h"

namespace {

constexpr const char* kPlaceSection = "Help Window";
constexpr int kHelpToolBarId = 127;

wxWeakRef<CHelpWindow>& TheHelpWindow() {
  static wxWeakRef<CHelpWindow> window;  // GUI thread only
  return window;
}

// GTK's "map-event" of the window's widget: the window manager has framed the window and
// put it on the screen, and the toolkit knows the frame's true size by now.
gboolean OnMapped(gpointer /*widget*/, gpointer /*event*/, gpointer window) {
  static_cast<CHelpWindow*>(window)->CallAfter(&CHelpWindow::TakeKeptSize);
  return FALSE;  // the toolkit's own handlers run as well
}

}  // namespace

CHelpWindow::CHelpWindow(const wxString& firstAddress) : wxFrame(nullptr, wxID_ANY, "Quillora Help") {
  wxToolBar* tools = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT | wxTB_HORZ_LAYOUT, kHelpToolBarId);
  const wxSize iconSize(16, 16);
  tools->SetToolBitmapSize(iconSize);
  tools->AddTool(ID_HELP_WINDOW_BACK, "Back", wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR, iconSize), "Back");
  tools->AddTool(ID_HELP_WINDOW_FORWARD, "Forward", wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR, iconSize),
                 "Forward");
  tools->AddTool(ID_HELP_WINDOW_CONTENTS, "Contents", wxArtProvider::GetBitmap(wxART_HELP_BOOK, wxART_TOOLBAR, iconSize),
                 "Contents");
  tools->Realize();

  // The frame keeps its only child filling the area below the tool bar.
  m_browser = wxWebView::New(this, IDC_HELP_BROWSER, firstAddress);
  SetClientSize(ConvertDialogToPixels(wxSize(432, 241)));
  Centre();
  PlaceFromSettings();

  m_browser->Bind(wxEVT_WEBVIEW_NAVIGATED, [this](wxWebViewEvent& event) {
    if (!event.GetTarget().empty()) return;
    m_history.Arrived(ToUtf8(event.GetURL()));
    GetToolBar()->EnableTool(ID_HELP_WINDOW_BACK, m_history.CanGoBack());
    GetToolBar()->EnableTool(ID_HELP_WINDOW_FORWARD, m_history.CanGoForward());
  });
  Bind(wxEVT_TOOL, &CHelpWindow::OnBack, this, ID_HELP_WINDOW_BACK);
  Bind(wxEVT_TOOL, &CHelpWindow::OnForward, this, ID_HELP_WINDOW_FORWARD);
  Bind(wxEVT_TOOL, &CHelpWindow::OnContents, this, ID_HELP_WINDOW_CONTENTS);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_HELP_WINDOW); });
  // The place is kept when the window closes, not when it is destroyed: by then the
  // frame's size is no longer its own.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    StorePlace();
    event.Skip();
  });
}

CHelpWindow::~CHelpWindow() = default;

void CHelpWindow::Navigate(const wxString& address) { m_browser->LoadURL(address); }

void CHelpWindow::PlaceFromSettings() {
  const std::optional<wxRect> place = ReadWindowPlace(kPlaceSection);
  if (!place) return;
  SetSize(*place);
  // The kept size is the frame's, and the toolkit makes the new window's inside that size
  // less the frame it guesses from the window framed last; when the true frame is known it
  // keeps the inside and changes the whole. A guess from a dialog without a border to drag
  // (the Options, say, from which help was asked) is a few pixels short, and the window
  // opened that much taller each time. So the kept size is given once more when the true
  // frame is known.
  m_keptSize = place->GetSize();
  g_signal_connect_after(static_cast<GObject*>(static_cast<void*>(GetHandle())), "map-event", G_CALLBACK(OnMapped),
                         this);
}

void CHelpWindow::TakeKeptSize() {
  if (!m_keptSize) return;  // a later map (after a minimise): the size is the person's
  SetSize(*m_keptSize);
  m_keptSize.reset();
}

void CHelpWindow::StorePlace() { WriteWindowPlace(kPlaceSection, GetRect()); }

// At either end of the history there is nowhere to go; that is no error.
void CHelpWindow::OnBack(wxCommandEvent&) {
  if (const std::optional<std::string> page = m_history.GoBack()) Navigate(ToWxString(*page));
}

void CHelpWindow::OnForward(wxCommandEvent&) {
  if (const std::optional<std::string> page = m_history.GoForward()) Navigate(ToWxString(*page));
}

void CHelpWindow::OnContents(wxCommandEvent&) { Navigate(HelpPageAddress("Index.htm")); }

wxString HelpPageAddress(std::string_view page) {
  // The toolkit escapes what a URL cannot hold as it is (blanks, '#', '%') in the path.
  return wxFileName::FileNameToURL(wxFileName(ToWxString(FindHelpPageFile(GetHelpFolder(), page))));
}

void ShowHelpPage(std::string_view page) {
  wxBusyCursor busy;
  wxWeakRef<CHelpWindow>& window = TheHelpWindow();
  // A window the user just closed lives on until the next idle time; it is not reused.
  const wxString address = HelpPageAddress(page);
  if (!window || window->IsBeingDeleted())
    window = new CHelpWindow(address);
  else
    window->Navigate(address);
  // Also from a dialog's Help button or F1: it works beside the dialog that waits.
  ShowBesideModalDialog(*window);
}

void ShowHelpForRequest(uint32_t helpId) {
  if (const std::optional<std::string> page = HelpPageForRequest(helpId)) ShowHelpPage(*page);
}

void InstallHelpWindow() { SetHelpRequestHandler(ShowHelpForRequest); }

CHelpWindow* GetHelpWindow() { return TheHelpWindow().get(); }

void DestroyHelpWindow() {
  if (CHelpWindow* window = TheHelpWindow().get()) window->Close(true);
}
