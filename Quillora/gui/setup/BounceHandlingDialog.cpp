// The bounce handling dialog; see BounceHandlingDialog.h.
#include "Quillora/gui/setup/BounceHandlingDialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

// Shows the low three bits of an integer as checkboxes and turns the boxes back into bits. SetBits
// stores the value and refreshes the boxes at once; wxWidgets calls TransferDataFromWindow when OK
// is pressed, so after Cancel GetBits still gives the value that was set.
CBounceHandlingDialog::CBounceHandlingDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Bounce Handling Properties") {
  const int gap = FromDIP(7);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY, "Remove the prospect from the database if:"), 0, wxALL, gap);
  m_boxes[0] = new wxCheckBox(this, IDC_BOUNCE_CANNOT_DELIVER, "&Cannot deliver to the email address (recommended)");
  m_boxes[1] = new wxCheckBox(this, IDC_BOUNCE_BLOCKED, "The sender was &blocked");
  m_boxes[2] = new wxCheckBox(this, IDC_BOUNCE_TEMPORARY,
                              "A &temporary condition causes delivery to fail (not recommended)");
  for (wxCheckBox* box : m_boxes) top->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, gap * 2);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  CentreOnParent();
}

void CBounceHandlingDialog::SetBits(int bits) {
  m_bits = bits;
  TransferDataToWindow();
}

bool CBounceHandlingDialog::TransferDataToWindow() {
  // The box index is the bit number: m_bits 5 (binary 101) ticks the first and third box.
  for (int bit = 0; bit < 3; ++bit) m_boxes[bit]->SetValue((m_bits & (1 << bit)) != 0);
  return true;
}

// With m_bits 9 (binary 1001), clearing the first box and ticking the second gives 10 (1010): bit
// 3 has no box and survives.
bool CBounceHandlingDialog::TransferDataFromWindow() {
  // Bits beyond the three boxes are kept as they came.
  for (int bit = 0; bit < 3; ++bit) m_bits = m_boxes[bit]->GetValue() ? (m_bits | (1 << bit)) : (m_bits & ~(1 << bit));
  return true;
}
