// CListAddLeadProp: the Opt-In tab of a sequential autoresponder: which received messages
// ask to subscribe (the conditions of the built-in rule "Add Lead Rule", whose reply is
// the confirmation message of double opt-in) and what follows when the sender is added
// (the actions of "Finalize Adding Lead": reply, forward the original, send a new
// message, take the sender out of another autoresponder), and whether opt-in by mail is
// on at all.
//
// The master switch greys the sections out and swaps their links for stand-ins; the
// messages of the actions that are ticked are checked on OK whether the switch is on or
// not. The double opt-in box is kept hidden: its stored state is loaded and written back.
// The page's changes are not reported to the sheet, so they alone bring up no wait text.
// A rule that cannot be loaded or stored is an internal error.
#pragma once

#include "Quillora/gui/autoresponder/RulePage.h"
#include "Quillora/store/Rule.h"

class wxCheckBox;

inline constexpr int IDD_LIST_ADD_LEAD = 285;
inline constexpr int IDC_ADD_LEAD_ENABLED = 1205;
inline constexpr int IDC_ADD_LEAD_CONFIRMED = 1011;
inline constexpr int IDC_ADD_LEAD_CONFIRMATION = 1186;
inline constexpr int IDC_ADD_LEAD_CONDITIONS = 1184;
inline constexpr int IDC_ADD_LEAD_REPLY = 1019;
inline constexpr int IDC_ADD_LEAD_REPLY_MESSAGE = 1133;
inline constexpr int IDC_ADD_LEAD_FORWARD = 1012;
inline constexpr int IDC_ADD_LEAD_SEND = 1013;
inline constexpr int IDC_ADD_LEAD_OPT_OUT = 1240;
inline constexpr int IDC_ADD_LEAD_OTHER_LIST = 1234;
inline constexpr int IDC_ADD_LEAD_PARSING = 1185;

class CListAddLeadProp : public CRulePage {
 public:
  CListAddLeadProp(const CMailingList& list, bool modified);

  void OnInitPage() override;
  void OnOK() override;

  // What the button and the links do (the forward and send rows' are CRulePage's).
  void EditConditions();
  void EditReplyMessage();
  void EditConfirmationMessage();
  void ChooseOtherList();

  CRule& GetAddRule() { return m_addRule; }
  CRule& GetFinalizeRule() { return m_finalizeRule; }
  wxCheckBox* GetBox(int id) const;

 protected:
  void CreateControls() override;
  CRule& GetActionRule() override { return m_finalizeRule; }
  void ReadControls() override;
  void ShowControls() override;
  std::vector<MessageCheck> MessageChecks() override;

 private:
  void UpdateControls();

  CRule m_addRule;       // "Add Lead Rule": the conditions and the confirmation message
  CRule m_finalizeRule;  // "Finalize Adding Lead": the actions
  bool m_enabled = false;
  bool m_confirmed = false;
};
