// CRecipientMailingListsDlg: "Message Target Properties", the choice of the
// autoresponders a broadcast goes to. It lists the live autoresponders with check boxes
// (MessageTargets.h: one entry each, or one per shared mailbox when the recipient is the
// inbox form), starts with the recipient's autoresponders checked, and on OK rebuilds the
// selection from the checked entries in list order. OK with nothing checked answers
// "Select at least one item." and keeps the dialog open. The inbox flag is the
// recipient's and never changes here.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "Quillora/gui/editdialogs/MessageTargets.h"

class CListCtrlEx;
class CMailingLists;

inline constexpr int IDD_MESSAGE_TARGET = 330;
inline constexpr int IDC_TARGET_LIST = 1056;

inline constexpr const char* kSelectAtLeastOneItem = "Select at least one item.";

class CRecipientMailingListsDlg : public wxDialog {
 public:
  // Over the program's autoresponder table.
  CRecipientMailingListsDlg(const CMimeMessageComposer::RecipientMailingLists& recipient, wxWindow* parent);
  // Over the given table.
  CRecipientMailingListsDlg(const CMimeMessageComposer::RecipientMailingLists& recipient, CMailingLists& lists,
                            wxWindow* parent);

  // After OK: the chosen GUIDs in list order, the flag as it came.
  const std::vector<std::string>& GetGuids() const { return m_guids; }
  bool IsInboxTest() const { return m_inboxTest; }
  CMimeMessageComposer::RecipientMailingLists GetRecipient() const { return {m_guids, m_inboxTest}; }

  CListCtrlEx* GetList() const { return m_list; }

 private:
  void OnOK(wxCommandEvent& event);

  std::vector<std::string> m_guids;
  bool m_inboxTest;
  std::vector<CTargetAutoresponder> m_autoresponders;
  std::vector<CTargetEntry> m_entries;
  CListCtrlEx* m_list;
};
