// CListAutoReplyProp: the Response Message tab of a simple autoresponder: the built-in
// rule "Auto-Reply Rule" (its conditions, its reply message, and its actions: add the
// sender to the prospects, forward the original, send a new message) and whether known
// prospects get no answer (the built-in rule "Ignore Subscribers").
//
// The sheet's OK is refused while the reply message, or the new message when that action
// is on, lacks a From or a Subject: the page says so and opens the editor on it. Every
// dialog works on a copy and hands it back on OK; the rule is stored by the sheet's OK.
#pragma once

#include "Platform/StringTable.h"
#include "Quillora/gui/autoresponder/RulePage.h"
#include "Quillora/store/Rule.h"

class wxCheckBox;

inline constexpr int IDD_LIST_AUTOREPLY = 277;
inline constexpr int IDC_AUTOREPLY_CONDITIONS = 1184;
inline constexpr int IDC_AUTOREPLY_IGNORE_PROSPECTS = 1012;
inline constexpr int IDC_AUTOREPLY_MESSAGE = 1133;
inline constexpr int IDC_AUTOREPLY_ADD_SENDER = 1020;
inline constexpr int IDC_AUTOREPLY_FORWARD = 1013;
inline constexpr int IDC_AUTOREPLY_SEND = 1015;
inline constexpr uint32_t IDP_EDIT_REPLY_MESSAGE = 63509;
inline constexpr uint32_t IDP_EDIT_SEND_MESSAGE = 63526;
inline constexpr Platform::StringTableEntry kAutoReplyStrings[] = {
    {IDP_EDIT_REPLY_MESSAGE, "IDP_EDIT_REPLY_MESSAGE", "Please edit the reply message."},
    {IDP_EDIT_SEND_MESSAGE, "IDP_EDIT_SEND_MESSAGE",
     "Please edit the new message sent to one or more email addresses."},
};
inline const Platform::StringTableRegistration kAutoReplyStringsRegistered{kAutoReplyStrings};

class CListAutoReplyProp : public CRulePage {
 public:
  CListAutoReplyProp(const CMailingList& list, bool modified);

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
  CRule m_rule;
};
