// The word-list dialogs of a rule's Subject and body conditions: the words or phrases,
// whether any or all of them must be there, whether the text may hold nothing else, and
// whether they are regular expressions. Every entry must compile as a regular expression
// on OK, ticked or not, since the rule may be switched to patterns later; OK then writes
// the list and the three options into the rule.
#pragma once

#include "Quillora/gui/ruledialogs/EntryListDialog.h"
#include "Quillora/store/Rule.h"

class wxCheckBox;
class wxRadioButton;

inline constexpr int IDD_SUBJECT_WORDS = 155;
inline constexpr int IDD_BODY_WORDS = 156;
inline constexpr int IDC_WORDS_EDIT = 1073;
inline constexpr int IDC_WORDS_ANY = 1082;
inline constexpr int IDC_WORDS_ALL = 1081;
inline constexpr int IDC_WORDS_ONLY = 1083;

using RuleIntSetter = void (CRule::*)(const int&);
using RuleIntGetter = const int& (CRule::*)() const;

class CWordsDialog : public CEntryListDialog {
 public:
  struct Binding {
    CStringArray& (CRule::*words)();
    RuleIntSetter setOnlyWords, setAllWords, setUseRegex;
    RuleIntGetter getOnlyWords, getAllWords, getUseRegex;
  };
  CWordsDialog(CRule& rule, const Binding& binding, int templateNumber, wxWindow* parent);

  wxRadioButton* GetAllButton() const { return m_all; }
  wxRadioButton* GetAnyButton() const { return m_any; }
  wxCheckBox* GetOnlyBox() const { return m_only; }
  wxCheckBox* GetRegexBox() const { return m_regex; }

 protected:
  void Commit() override;

 private:
  CRule& m_rule;
  Binding m_binding;
  wxRadioButton* m_any;
  wxRadioButton* m_all;
  wxCheckBox* m_only;
  wxCheckBox* m_regex;
};

class CSubjectWordsDialog : public CWordsDialog {
 public:
  CSubjectWordsDialog(CRule& rule, wxWindow* parent);
};

class CBodyWordsDialog : public CWordsDialog {
 public:
  CBodyWordsDialog(CRule& rule, wxWindow* parent);
};
