// COutlookTitleCtrl: the banner across the top of the main window's current view,
// displaying that view's name on a coloured background.
//
// It fills itself with the strip colour (red 172, green 168, blue 153) and draws its text
// in white, bold 12 points, on one line, vertically centred, 5 pixels from the left edge;
// a text too long for the strip runs past its right edge, without an ellipsis. The face
// is "Lucida Console", else "MS Sans Serif", else the toolkit's default face (on most
// desktops neither of the first two is installed).
#pragma once

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/window.h>

class COutlookTitleCtrl : public wxWindow {
 public:
  static const wxColour kBackground;
  static constexpr int kTextLeft = 5;

  COutlookTitleCtrl();
  // A child window, visible, sized by its owner (the splitter row).
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // A banner is read, never typed into: the focus goes past it.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  // Stores the text and, when the window exists, repaints it.
  void SetTitle(const wxString& text);
  const wxString& GetTitle() const { return m_text; }
  const wxFont& GetTitleFont() const { return m_font; }

  // Paints the strip into dc at (0, 0) for the given size.
  void Draw(wxDC& dc, const wxSize& size) const;

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);

  wxString m_text;
  wxFont m_font;
};
