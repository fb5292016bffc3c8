// The Subject and body word dialogs.
#include "Quillora/gui/ruledialogs/WordsDialog.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/RegexFunctions.h"
#include "Quillora/gui/base/WxText.h"

namespace {

// The texts of the two forms differ only in the part of the message they name.
wxString ConditionText(const char* format, int templateNumber) {
  // A number other than IDD_BODY_WORDS gives "subject".
  return wxString::Format(format, templateNumber == IDD_BODY_WORDS ? "body" : "subject");
}

}  // namespace

// One class serves both conditions: the binding names the rule's accessors, and the template
// number picks the texts. It is copied into m_binding because the derived constructors pass a
// temporary. The false given to the base turns off trimming, so blanks typed around a phrase stay
// part of it.
CWordsDialog::CWordsDialog(CRule& rule, const Binding& binding, int templateNumber, wxWindow* parent)
    : CEntryListDialog(parent, templateNumber == IDD_BODY_WORDS ? "Body Words" : "Subject Words", templateNumber,
                       "&Type specific words or a phrase and click Add.", "&Words/phrases:", IDC_WORDS_EDIT,
                       CRuleWords::GetTextMaxLength(), false),
      m_rule(rule),
      m_binding(binding) {
  wxBoxSizer* options = GetOptionsSizer();
  m_regex = new wxCheckBox(this, IDC_ENTRY_USE_REGEX, "&Use regular expressions");
  options->Add(m_regex, 0, wxBOTTOM, FromDIP(7));
  options->Add(new wxStaticText(this, wxID_ANY, "Conditions:"), 0, wxBOTTOM, FromDIP(4));
  // wxRB_GROUP starts a new group, which the next radio button joins, so choosing one clears the
  // other.
  m_any = new wxRadioButton(this, IDC_WORDS_ANY,
                            ConditionText("Message %s contains a&ny of the above words and phrases", templateNumber),
                            wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_all = new wxRadioButton(this, IDC_WORDS_ALL,
                            ConditionText("Message %s contains a&ll of the above words and phrases", templateNumber));
  m_only = new wxCheckBox(
      this, IDC_WORDS_ONLY,
      ConditionText("Message %s does not contain any &other text except the above words and phrases", templateNumber));
  for (wxWindow* option : std::initializer_list<wxWindow*>{m_any, m_all, m_only})
    options->Add(option, 0, wxBOTTOM, FromDIP(4));

  const bool all = (m_rule.*m_binding.getAllWords)() != 0;
  m_all->SetValue(all);
  m_any->SetValue(!all);
  m_only->SetValue((m_rule.*m_binding.getOnlyWords)() != 0);
  m_regex->SetValue((m_rule.*m_binding.getUseRegex)() != 0);
  // Comes last because Finish fits the dialog to its contents, and the options must already be in
  // the sizer.
  Finish((m_rule.*m_binding.words)());
}

// All entries are checked before anything is written: if the third of five is refused, the
// exception leaves the rule's list and options as they were. An empty list passes and clears the
// rule's words.
void CWordsDialog::Commit() {
  const std::vector<std::string> entries = GetEntries();
  for (const std::string& entry : entries) CheckRegexSyntax(entry);
  (m_rule.*m_binding.words)() = entries;
  (m_rule.*m_binding.setAllWords)(m_all->GetValue() ? 1 : 0);
  (m_rule.*m_binding.setOnlyWords)(m_only->GetValue() ? 1 : 0);
  (m_rule.*m_binding.setUseRegex)(m_regex->GetValue() ? 1 : 0);
}

// The binding is filled by position: the list, then the setters and then the getters, each as
// only, all, regex. Members of one kind share a type, so a swapped pair would still compile and
// silently exchange two options.
CSubjectWordsDialog::CSubjectWordsDialog(CRule& rule, wxWindow* parent)
    : CWordsDialog(rule,
                   {&CRule::GetSubjectWords, &CRule::SetSubjectOnlyWords, &CRule::SetSubjectAllWords,
                    &CRule::SetSubjectUseRegex, &CRule::GetSubjectOnlyWords, &CRule::GetSubjectAllWords,
                    &CRule::GetSubjectUseRegex},
                   IDD_SUBJECT_WORDS, parent) {}

// Same order as for the Subject, with the body's accessors.
CBodyWordsDialog::CBodyWordsDialog(CRule& rule, wxWindow* parent)
    : CWordsDialog(rule,
                   {&CRule::GetBodyWords, &CRule::SetBodyOnlyWords, &CRule::SetBodyAllWords, &CRule::SetBodyUseRegex,
                    &CRule::GetBodyOnlyWords, &CRule::GetBodyAllWords, &CRule::GetBodyUseRegex},
                   IDD_BODY_WORDS, parent) {}
