// CHelpWindow: the program's help window, a top-level browser over the pages of the
// "Help" folder with Back, Forward and Contents.
//
// There is one help window per process. ShowHelpPage makes it on first use (and again
// after the user closed it), loads the page and raises it without moving it.
// InstallHelpWindow makes every Help button and F1 of the program reach it
// (HelpRouting.h). The window remembers its place in the settings ("Help Window": Left,
// Top, Width, Height) when it closes and opens there again; until all four are stored it
// opens at its default size, centred. GUI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <wx/frame.h>

#include "Quillora/gui/help/HelpHistory.h"

class wxWebView;
class wxWebViewEvent;

inline constexpr int ID_HELP_WINDOW_BACK = 32879;
inline constexpr int ID_HELP_WINDOW_FORWARD = 32880;
inline constexpr int ID_HELP_WINDOW_CONTENTS = 32881;
inline constexpr int IDC_HELP_BROWSER = 1130;

class CHelpWindow : public wxFrame {
 public:
  // The browser starts on firstAddress, so its history begins with that page.
  explicit CHelpWindow(const wxString& firstAddress);
  ~CHelpWindow() override;

  // Loads the address (a file URL or any other the browser takes).
  void Navigate(const wxString& address);
  wxWebView* GetBrowser() const { return m_browser; }
  const CHelpHistory& GetHistory() const { return m_history; }
  // Once the window manager has framed the window at its first showing: the kept size
  // again, now that the frame's true size is known (nothing when there was none).
  void TakeKeptSize();

 private:
  void OnBack(wxCommandEvent& event);
  void OnForward(wxCommandEvent& event);
  void OnContents(wxCommandEvent& event);
  void PlaceFromSettings();
  void StorePlace();

  wxWebView* m_browser = nullptr;
  CHelpHistory m_history;
  std::optional<wxSize> m_keptSize;
};

// The file URL of a page of the "Help" folder (found without regard to letter case).
wxString HelpPageAddress(std::string_view page);

// Shows the page in the help window, making the window when there is none.
void ShowHelpPage(std::string_view page);

// What a Help button or F1 asks for: the page of the asking window's help identifier.
void ShowHelpForRequest(uint32_t helpId);

// Sends every help request of the program to ShowHelpForRequest.
void InstallHelpWindow();

// The help window when it is open; null otherwise.
CHelpWindow* GetHelpWindow();

// Closes the help window, if open (at the program's exit).
void DestroyHelpWindow();
