// CSeparator: stands in for a static text and draws either a section heading with an
// etched rule after it or just the etched rule.
//
// A control wider than high draws its text (padded with two blanks on the side the line
// goes on: after it when left-aligned, before it when right-aligned, on both sides when
// centred) and a two-pixel etched line through its middle, which stops where the caption
// is. A control higher than wide draws a vertical etched line through its middle and no
// text. Without kSeparatorNoPrefix an '&' in the text marks a mnemonic (not drawn; "&&"
// draws one '&'); with it the text is drawn as it stands. Enabling or disabling repaints
// the whole control. Like the static text it stands in for, it never takes the focus: a
// dialog that begins with a heading gives the focus to its first box.
#pragma once

#include <wx/control.h>
#include <wx/dc.h>

// Style bit: draw '&' as it stands.
inline constexpr long kSeparatorNoPrefix = 0x0080;  // a control style bit no base class uses

class CSeparator : public wxControl {
 public:
  // style: wxALIGN_LEFT (default), wxALIGN_CENTRE_HORIZONTAL or wxALIGN_RIGHT, plus
  // kSeparatorNoPrefix.
  CSeparator(wxWindow* parent, wxWindowID id, const wxString& text = wxString(),
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

  bool Enable(bool enable = true) override;
  // A heading is read, never typed into.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }

  // Paints the control's look into dc at (0, 0) for the given size.
  void Draw(wxDC& dc, const wxSize& size) const;

  // The caption as drawn (padding added, mnemonics resolved); "" for a vertical line.
  wxString GetDrawnCaption() const;

 protected:
  wxSize DoGetBestClientSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
};
