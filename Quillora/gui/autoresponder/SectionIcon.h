// CSectionIcon: the picture beside a section heading of a rule page (Conditions, Actions,
// Advanced). It has an "on" and an "off" picture, the off one a greyed copy, and shows
// the one that matches its section's switch; the picture's number says which is shown.
#pragma once

#include <wx/statbmp.h>

inline constexpr int IDI_CONDITIONS_ON = 357;
inline constexpr int IDI_CONDITIONS_OFF = 361;
inline constexpr int IDI_ACTIONS_ON = 225;
inline constexpr int IDI_ACTIONS_OFF = 288;
inline constexpr int IDI_ADVANCED_ON = 359;
inline constexpr int IDI_ADVANCED_OFF = 360;

class CSectionIcon : public wxStaticBitmap {
 public:
  // onIcon: one of the three "on" numbers above; the matching "off" picture is paired
  // with it.
  CSectionIcon(wxWindow* parent, int id, int onIcon);

  void SetOn(bool on);
  // The number of the picture shown now.
  int GetIconNumber() const { return m_on ? m_onIcon : m_offIcon; }

 private:
  int m_onIcon;
  int m_offIcon;
  bool m_on = true;
};
