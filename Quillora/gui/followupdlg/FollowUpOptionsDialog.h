// CFollowUpOptionsDialog (template 283): the name, interval and message of one follow-up.
//
// The dialog works on the follow-up it is given, which the caller passes as a copy and
// takes back on OK. OK stores the trimmed name and the interval in hours after the checks
// of FollowUpOptions.h pass; a refused name or interval is shown and its edit selected,
// and a message without From or Subject is shown and the message editor opened, the
// dialog staying open in every case. An edit of the message that the editor confirms
// belongs to the follow-up from that moment on, even when this dialog is then cancelled.
//
// "&Message..." opens the program's modal message editor; tests may put their own in its
// place with SetFollowUpMessageEditor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "Quillora/messaging/DataFieldCatalogues.h"

class CFollowUpItem;
class CMessage;
class wxChoice;
class wxTextCtrl;

inline constexpr int IDD_FOLLOWUP_OPTIONS = 283;
inline constexpr int IDC_FOLLOWUP_GENERAL = 1135;
inline constexpr int IDC_FOLLOWUP_NAME = 1036;
inline constexpr int IDC_FOLLOWUP_SCHEDULE = 1190;
inline constexpr int IDC_FOLLOWUP_INTERVAL = 1014;
inline constexpr int IDC_FOLLOWUP_UNIT = 1192;
inline constexpr int IDC_FOLLOWUP_MESSAGE_LINE = 1191;
inline constexpr int IDC_FOLLOWUP_MESSAGE = 1133;
inline constexpr int IDC_FOLLOWUP_BOTTOM_LINE = 1143;

// Edits message modally over parent, offering the given data fields; true when the
// editor ends with OK (the message then holds the edit).
using FollowUpMessageEditor = std::function<bool(CMessage& message, DataFieldsPtr fields, wxWindow* parent)>;
// An empty function removes the hook.
void SetFollowUpMessageEditor(FollowUpMessageEditor editor);

class CFollowUpOptionsDialog : public wxDialog {
 public:
  // customFieldNames: the autoresponder's 64 prospect field names; names: every follow-up
  // of the autoresponder in page order; editedIndex: the edited one's place in names, -1
  // for a new follow-up.
  CFollowUpOptionsDialog(std::vector<std::string> customFieldNames, std::vector<std::string> names, int editedIndex,
                         CFollowUpItem& item, wxWindow* parent);

  wxTextCtrl* GetNameEdit() const { return m_name; }
  wxTextCtrl* GetIntervalEdit() const { return m_interval; }
  wxChoice* GetUnitList() const { return m_unit; }

  // The handlers of "&Message..." and OK.
  void EditMessage();
  void Confirm();

 private:
  std::vector<std::string> m_customFieldNames;
  std::vector<std::string> m_names;
  int m_editedIndex;
  CFollowUpItem& m_item;
  wxTextCtrl* m_name;
  wxTextCtrl* m_interval;
  wxChoice* m_unit;
};
