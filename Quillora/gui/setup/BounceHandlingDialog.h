// CBounceHandlingDialog: which kinds of returned mail remove the prospect. The three boxes
// mirror the bounce option bits of an autoresponder: bit 0 cannot deliver, bit 1 sender
// blocked, bit 2 temporary failure. The caller sets the bits before showing the dialog
// and reads them after OK.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>

inline constexpr int IDD_BOUNCE_HANDLING = 322;
inline constexpr int IDC_BOUNCE_CANNOT_DELIVER = 1013;
inline constexpr int IDC_BOUNCE_BLOCKED = 1012;
inline constexpr int IDC_BOUNCE_TEMPORARY = 1011;

class CBounceHandlingDialog : public wxDialog {
 public:
  explicit CBounceHandlingDialog(wxWindow* parent);

  void SetBits(int bits);
  int GetBits() const { return m_bits; }
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  int m_bits = 0;
  wxCheckBox* m_boxes[3];  // bit 0, 1, 2
};
