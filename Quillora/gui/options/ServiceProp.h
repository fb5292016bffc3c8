// CServiceProp: the options' "&Mail Delivery" page: the schedule of the server's passes,
// a cap on the size of received messages and the answer sent for those above it, when
// outgoing mail that cannot be delivered is dropped, and how names are filled into
// messages.
//
// The page holds the too-large reply in memory: its link opens the message editor on it,
// and the reply reaches its file only when the sheet ends with OK; Cancel forgets the
// edit. A reply file that cannot be read shows as an empty message. The values are
// checked when the page is left or the sheet confirmed (the first bad field gets its
// message, its text selected and the focus) and written on OK. The sending-limits button
// is built but stays hidden.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/hyperlink.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/PropertySheet.h"
#include "Quillora/gui/options/OptionsSettings.h"
#include "Quillora/store/StoredMessage.h"

inline constexpr int IDD_OPTIONS_DELIVERY = 146;
inline constexpr int IDC_DELIVERY_LIMIT_SIZE = 1011;
inline constexpr int IDC_DELIVERY_CAPITALIZE = 1012;
inline constexpr int IDC_DELIVERY_REMOVE_TOO_LARGE = 1013;
inline constexpr int IDC_DELIVERY_EXPIRE = 1016;
inline constexpr int IDC_DELIVERY_EXPIRE_UNIT = 1112;
inline constexpr int IDC_DELIVERY_KB = 1110;
inline constexpr int IDC_DELIVERY_SIZE_LABEL = 1255;
inline constexpr int IDC_DELIVERY_REPLY_LABEL = 1256;
inline constexpr int IDC_DELIVERY_REPLY_LINK = 1166;
inline constexpr int IDC_DELIVERY_REPLY_GREY = 1167;
inline constexpr int IDC_DELIVERY_LIMITS_TEXT = 1286;
inline constexpr int IDC_DELIVERY_LIMITS = 1284;

class CServiceProp : public CPropertyPage {
 public:
  CServiceProp();

  // Fills the page from the settings file and the reply's file; nothing without a window.
  void LoadSettings();
  // Opens the message editor on the reply held by the page.
  void EditReply();

  void OnInitPage() override;
  bool OnKillActive() override;
  void OnOK() override;

  const CMessageInMem& GetReply() const { return m_reply; }

 protected:
  void CreateControls() override;

 private:
  DeliveryValues ReadControls() const;
  void ShowValues(const DeliveryValues& values);
  void UpdateEnables();

  CMessageInMem m_reply;
  bool m_created = false;
  wxRadioButton* m_every = nullptr;
  wxRadioButton* m_custom = nullptr;
  wxTextCtrl* m_period = nullptr;
  wxTextCtrl* m_schedule = nullptr;
  wxCheckBox* m_limitSize = nullptr;
  wxTextCtrl* m_maxSize = nullptr;
  wxStaticText* m_sizeLabel = nullptr;
  wxStaticText* m_kb = nullptr;
  wxStaticText* m_replyLabel = nullptr;
  wxHyperlinkCtrl* m_replyLink = nullptr;
  wxStaticText* m_replyGrey = nullptr;
  wxCheckBox* m_removeTooLarge = nullptr;
  wxCheckBox* m_expire = nullptr;
  wxTextCtrl* m_expireAfter = nullptr;
  wxChoice* m_expireUnit = nullptr;
  wxCheckBox* m_capitalize = nullptr;
  wxTextCtrl* m_substitute = nullptr;
};

// Shows a check's message over the page and puts the user into the field it names.
void ShowOptionsProblem(wxWindow* page, const OptionsProblem& problem);
