// CListAdvancedProp: the Advanced tab of an autoresponder: whether messages that no rule
// handled are forwarded (the built-in rule "Forward Unhandled"), to whom and how, and
// whether returned mail is handled and which kinds of return remove the prospect.
//
// The forwarding addresses and options are stored the moment their own dialog ends with
// OK, even if the sheet is then cancelled; the switches and the return options are
// stored by the sheet's OK. A rule that cannot be loaded or stored is an internal error.
#pragma once

#include "Quillora/gui/autoresponder/ListPage.h"

class wxCheckBox;

inline constexpr int IDD_LIST_ADVANCED = 287;
inline constexpr int IDC_ADVANCED_FORWARD = 1011;
inline constexpr int IDC_ADVANCED_ADDRESSES = 1233;
inline constexpr int IDC_ADVANCED_OPTIONS = 1010;
inline constexpr int IDC_ADVANCED_BOUNCES = 1012;
inline constexpr int IDC_ADVANCED_CONFIGURE = 1088;

class CListAdvancedProp : public CListPage {
 public:
  CListAdvancedProp(const CMailingList& list, bool modified);

  void OnInitPage() override;
  void OnOK() override;

  // The actions of the address link and the two buttons.
  void EditAddresses();
  void EditOptions();
  void ConfigureBounces();

  wxCheckBox* GetForwardBox() const { return m_forwardBox; }
  wxCheckBox* GetBouncesBox() const { return m_bouncesBox; }
  int GetBounceOptions() const { return m_bounceOptions; }

 protected:
  void CreateControls() override;

 private:
  void ReadControls();

  bool m_forward = false;
  bool m_bounces = false;
  int m_bounceOptions = 0;
  wxCheckBox* m_forwardBox = nullptr;
  wxCheckBox* m_bouncesBox = nullptr;
};
