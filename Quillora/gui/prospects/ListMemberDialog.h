// CListMemberDialog: "Prospect Properties", where the user edits one prospect: address,
// name, notes, whether it is active and, for a sequential autoresponder, which follow-up
// it gets next.
//
// The row it edits is always one of the prospects page's work rows; the autoresponder's
// prospect table is only read, to keep addresses unique (see ProspectFields.h: the
// caller's excluded record numbers do not count). OK takes only an address that mail can
// go to, and says which box holds the one it refuses; the address box has the focus when
// the dialog opens and selects its whole text whenever it takes the focus, so a new
// prospect's prompt is typed over. The address and notes boxes hold no more bytes than
// their columns; a name part too long for its column is stored shortened (at a whole
// character) only when the user agrees at OK. The address, names, notes and flag reach
// the row on OK only; Stop and Next follow-up write the row's follow-up column at once,
// and the caller drops the row with them when the dialog is cancelled.
//
// The follow-up part is shown for sequential autoresponders only; for simple ones the
// dialog is shorter by that part. Texts the program puts into the name edit (from the
// row, from the name details dialog) leave the name parts as they are; only typing there
// splits the full name into its parts again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

#include "Quillora/gui/prospects/ProspectFields.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"

class CFollowUps;
class wxButton;
class wxCheckBox;
class wxSizer;
class wxStaticText;
class wxTextCtrl;

inline constexpr int IDD_LIST_MEMBER = 158;
inline constexpr int IDC_MEMBER_STOP = 1010;
inline constexpr int IDC_MEMBER_NEXT_FOLLOWUP = 1011;
inline constexpr int IDC_MEMBER_EDIT_FIELDS = 1012;
inline constexpr int IDC_MEMBER_ACTIVE = 1013;
inline constexpr int IDC_MEMBER_NOTES = 1024;
inline constexpr int IDC_MEMBER_FULL_NAME = 1036;
inline constexpr int IDC_MEMBER_EMAIL = 1039;
inline constexpr int IDC_MEMBER_NAME_DETAILS = 1104;
inline constexpr int IDC_MEMBER_PERSONAL_LINE = 1135;
inline constexpr int IDC_MEMBER_FOLLOWUP_LINE = 1136;
inline constexpr int IDC_MEMBER_BOTTOM_LINE = 1143;
inline constexpr int IDC_MEMBER_PREVIOUS_FOLLOWUP = 1193;
inline constexpr int IDC_MEMBER_LAST_CONTACT = 1194;
inline constexpr int IDC_MEMBER_NEXT_FOLLOWUP_NAME = 1195;
inline constexpr int IDC_MEMBER_FIELDS_HINT = 1250;
inline constexpr int IDC_MEMBER_FOLLOWUP_ICON = 1279;
inline constexpr int IDC_MEMBER_PERSONAL_ICON = 1280;

class CListMemberDialog : public wxDialog {
 public:
  // excluded: record numbers of the prospect table that may share the address (rows the
  // caller has removed or is replacing); read on OK, so it must outlive the dialog.
  CListMemberDialog(const CMember& prospect, const CMembers& prospects, const CMemberCustomFields& fieldNames,
                    std::vector<int>& excluded, const CMailingList& list, wxWindow* parent);
  ~CListMemberDialog() override;

  // What the buttons and edits do (the tests call them as the events would).
  void OnFullNameChange();
  void OnFullNameDetails();
  void OnStopFollowUps();
  void OnNextFollowUp();
  void OnEditFields();
  void OnNotesKillFocus();
  // Stores the fields and closes with OK; false (after saying why) while it must stay.
  bool Ok();

  const std::string& GetFirstName() const { return m_first; }
  const std::string& GetMiddleName() const { return m_middle; }
  const std::string& GetLastName() const { return m_last; }

  wxTextCtrl* GetEmailEdit() const { return m_email; }
  wxTextCtrl* GetFullNameEdit() const { return m_fullName; }
  wxTextCtrl* GetNotesEdit() const { return m_notes; }
  wxCheckBox* GetActiveBox() const { return m_active; }

 private:
  void UpdateFullName();
  void UpdateFollowUpTexts();
  void RefuseEmail();
  // Asks before a name part longer than its column is stored shortened; with No the
  // full-name box gets the focus and false.
  bool AcceptShortenedName(const ProspectFields& fields);

  CMembers m_prospects;
  CMember m_row;
  CMemberCustomFields m_fieldNames;
  CMailingList m_list;
  const std::vector<int>& m_excluded;
  std::unique_ptr<CFollowUps> m_followUps;
  std::string m_first, m_middle, m_last;
  // The user is in the address box (it took the focus or was clicked since it last lost it).
  bool m_inEmail = false;

  wxTextCtrl* m_email;
  wxTextCtrl* m_fullName;
  wxTextCtrl* m_notes;
  wxCheckBox* m_active;
  wxStaticText* m_previousFollowUp;
  wxStaticText* m_lastContact;
  wxStaticText* m_nextFollowUp;
  wxButton* m_ok;
};
