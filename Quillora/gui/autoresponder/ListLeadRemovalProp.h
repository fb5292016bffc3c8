// CListLeadRemovalProp: the Opt-Out tab of a sequential autoresponder: the built-in rule
// "Lead Removal Rule", which takes the sender of a matching message out of the
// prospects: whether it is on, its conditions, and what else happens then (a reply to
// the sender, the original forwarded, a new message sent).
//
// Whatever was stored before, every save leaves the rule removing the sender, stopping
// the rules there, and matching only senders who are active prospects; the page offers
// no way to change that. Blocking the sender is not offered either, but its stored
// setting is kept. The master switch greys the sections out and swaps the links for
// stand-ins; the messages of the ticked actions are checked on OK either way. The page's
// changes are not reported to the sheet, so they alone bring up no wait text. A rule
// that cannot be loaded or stored is an internal error.
#pragma once

#include "Platform/StringTable.h"
#include "Quillora/gui/autoresponder/RulePage.h"
#include "Quillora/store/Rule.h"

class wxCheckBox;

inline constexpr int IDD_LIST_LEAD_REMOVAL = 276;
inline constexpr int IDC_LEAD_REMOVAL_ENABLED = 1011;
inline constexpr int IDC_LEAD_REMOVAL_CONDITIONS = 1184;
inline constexpr int IDC_LEAD_REMOVAL_REPLY = 1019;
inline constexpr int IDC_LEAD_REMOVAL_MESSAGE = 1133;
inline constexpr int IDC_LEAD_REMOVAL_FORWARD = 1012;
inline constexpr int IDC_LEAD_REMOVAL_SEND = 1013;
inline constexpr int IDC_LEAD_REMOVAL_BLOCK = 1015;
inline constexpr int IDC_LEAD_REMOVAL_PARSING = 1185;
inline constexpr uint32_t IDP_EDIT_OPT_OUT_REPLY = 63512;
inline constexpr uint32_t IDP_EDIT_OPT_OUT_SEND = 63527;
inline constexpr Platform::StringTableEntry kLeadRemovalStrings[] = {
    {IDP_EDIT_OPT_OUT_REPLY, "IDP_EDIT_OPT_OUT_REPLY", "Please edit the reply message."},
    {IDP_EDIT_OPT_OUT_SEND, "IDP_EDIT_OPT_OUT_SEND",
     "Please edit the new message sent to one or more email addresses."},
};
inline const Platform::StringTableRegistration kLeadRemovalStringsRegistered{kLeadRemovalStrings};

class CListLeadRemovalProp : public CRulePage {
 public:
  CListLeadRemovalProp(const CMailingList& list, bool modified);

  void OnInitPage() override;
  void OnOK() override;

  // What the buttons do; the links are the rows' (CRulePage).
  void EditConditions();
  void EditReplyMessage();

  CRule& GetRule() { return m_rule; }
  wxCheckBox* GetBox(int id) const;

 protected:
  void CreateControls() override;
  CRule& GetActionRule() override { return m_rule; }
  void ReadControls() override;
  void ShowControls() override;
  std::vector<MessageCheck> MessageChecks() override;

 private:
  void UpdateControls();

  CRule m_rule;
};
