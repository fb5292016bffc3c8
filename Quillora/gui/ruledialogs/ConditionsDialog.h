// CConditionsDialog: which received messages a rule acts on, either every one or those
// that meet the ticked conditions (sender, Subject words, body words, To addresses). The
// underlined word after each condition opens the dialog of its list; with "All incoming
// messages" chosen the words are inert. One form has the sender condition and one does
// not; the latter leaves the sender's settings as they are.
//
// A list edited through its link is written into the rule the moment that list's dialog
// ends with OK, even if this dialog is cancelled afterwards: a caller that wants Cancel to
// undo everything passes a scratch rule and takes it over on OK.
// OK writes the condition switches (all cleared with "All incoming messages"); the lists
// stay as they are.
#pragma once

#include <array>

#include <wx/dialog.h>

#include "Quillora/store/Rule.h"

class wxCheckBox;
class wxHyperlinkCtrl;
class wxRadioButton;
class wxStaticText;

inline constexpr int IDD_CONDITIONS_WITH_SENDER = 282;
inline constexpr int IDD_CONDITIONS = 286;
inline constexpr int IDC_CONDITIONS_ALL = 1069;
inline constexpr int IDC_CONDITIONS_SOME = 1070;
inline constexpr int IDC_CONDITION_SENDER = 1071;
inline constexpr int IDC_CONDITION_SUBJECT = 1012;
inline constexpr int IDC_CONDITION_BODY = 1013;
inline constexpr int IDC_CONDITION_TO = 1015;
inline constexpr int IDC_CONDITIONS_SEPARATOR = 1143;

class CConditionsDialog : public wxDialog {
 public:
  enum Condition { kSender, kSubject, kBody, kTo, kConditionCount };

  CConditionsDialog(CRule& rule, bool withSender, wxWindow* parent);

  // What a click on a condition's link does: its list's dialog on a copy of the rule.
  void EditList(Condition condition);
  void Ok();

  wxRadioButton* GetAllButton() const { return m_all; }
  wxRadioButton* GetSomeButton() const { return m_some; }
  // Null for the sender condition in the form without it.
  wxCheckBox* GetBox(Condition condition) const { return m_rows[condition].box; }
  wxHyperlinkCtrl* GetLink(Condition condition) const { return m_rows[condition].link; }
  wxStaticText* GetLookAlike(Condition condition) const { return m_rows[condition].lookAlike; }

 private:
  struct Row {
    wxCheckBox* box = nullptr;
    wxHyperlinkCtrl* link = nullptr;
    wxStaticText* lookAlike = nullptr;
  };
  void ApplyEnableRule();

  CRule& m_rule;
  bool m_withSender;
  wxRadioButton* m_all;
  wxRadioButton* m_some;
  std::array<Row, kConditionCount> m_rows;
};
