// The two dialogs that edit the send daemon's per-server sending limits: the list of all
// limits (CDispatchCheckerEditDialog) and one limit (CDispatchCheckEditDialog).
//
// Both edit what they are given in place: the list works on the checker it is handed (the
// caller passes a copy of the daemon's and hands it back on OK, so Cancel loses every
// change), the single dialog on its check, and only when it ends with OK. Nothing typed is
// checked: a limit that is no number is 0. A stored period that is none of the four is
// shown in the list as its number of hours; the single dialog warns and offers "month".
//
// EditDaemonLimits runs the list over a copy of a send daemon's limits and, on OK, hands
// the copy back to the daemon, which saves it; a save that fails shows the last-error
// text. Cancel leaves the daemon's limits and file alone.
#pragma once

#include <wx/dialog.h>

#include "Quillora/Shared/SendDaemon/DispatchChecker.h"

namespace SendDaemon {
class CSendDaemon;
}

class wxButton;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

inline constexpr int IDD_DISPATCH_LIMITS = 387;
inline constexpr int IDD_DISPATCH_LIMIT = 388;
inline constexpr int IDC_LIMITS_LIST = 1284;
inline constexpr int IDC_LIMITS_ADD = 1033;
inline constexpr int IDC_LIMITS_DELETE = 1032;
inline constexpr int IDC_LIMITS_EDIT = 1023;
inline constexpr int IDC_LIMIT_SERVER = 1002;
inline constexpr int IDC_LIMIT_COUNT = 1014;
inline constexpr int IDC_LIMIT_PERIOD = 1249;

// The text a period shows: its name, or its number of hours when it has none.
std::string DescribePeriod(int32_t hours);

class CDispatchCheckEditDialog : public wxDialog {
 public:
  CDispatchCheckEditDialog(SendDaemon::CDispatchCheck& check, wxWindow* parent);

  // The edits into the check; the dialog's OK calls it.
  bool TransferDataFromWindow() override;

  wxTextCtrl* GetServerEdit() const { return m_server; }
  wxTextCtrl* GetLimitEdit() const { return m_limit; }
  wxChoice* GetPeriodChoice() const { return m_period; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);

  SendDaemon::CDispatchCheck& m_check;
  wxTextCtrl* m_server;
  wxTextCtrl* m_limit;
  wxChoice* m_period;
  bool m_periodUnknown = false;
};

class CDispatchCheckerEditDialog : public wxDialog {
 public:
  CDispatchCheckerEditDialog(SendDaemon::CDispatchChecker& checker, wxWindow* parent);

  void Add();
  void Edit();
  void Delete();

  wxListCtrl* GetList() const { return m_list; }
  wxButton* GetEditButton() const { return m_edit; }
  wxButton* GetDeleteButton() const { return m_delete; }

 private:
  void ShowRow(long row, const SendDaemon::CDispatchCheck& check, bool insert);
  // The one selected row; -1 when none or more are selected.
  long SelectedRow() const;
  void UpdateButtons();
  void OnKeyDown(wxListEvent& event);

  SendDaemon::CDispatchChecker& m_checker;
  wxListCtrl* m_list;
  wxButton* m_edit;
  wxButton* m_delete;
};

// The answer is false when the list was cancelled or the limits could not be saved.
bool EditDaemonLimits(wxWindow* parent, SendDaemon::CSendDaemon& daemon);
