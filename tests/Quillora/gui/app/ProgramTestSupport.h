// What the tests of the whole program share: a first start whose set-up wizard is filled
// in as a user does it to point the program at a POP3 mailbox and an SMTP server on
// loopback, a message typed into the message editor (plain text or HTML body alike), the
// main window's status summary, and the messages an SMTP sink holds once they are whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/app/ProgramWindows.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/WebScriptRunner.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/editor/MessageEdit.h"
#include "Quillora/gui/newitem/NewItemDialog.h"
#include "Quillora/gui/setup/MailServersPage.h"
#include "Quillora/gui/setup/SetupStepOne.h"
#include "Quillora/gui/setup/SetupWizard.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/ProgramShell.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace program_test {

// New as the user works it: the kind of item of that name chosen in the New dialog,
// "New...", then the sheet that opens worked by fill and closed with OK. preselected: the
// row the dialog had selected when it came up (-1 for none).
inline void MakeThroughNew(CMainFrame& frame, const std::string& kind,
                           const std::function<void(CListPropertySheet& sheet)>& fill, long& preselected) {
  wxTEST_DIALOG(frame.RunCommand(ID_NEW_ITEM), gui_test::ExpectModal<CNewItemDialog>([&](CNewItemDialog& dialog) {
    wxListCtrl* kinds = dialog.GetList();
    preselected = kinds->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const long row = kinds->FindItem(-1, ToWxString(kind));
    EXPECT_GE(row, 0) << kind;
    if (row < 0) return static_cast<int>(wxID_CANCEL);
    const long chosen = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    kinds->SetItemState(row, chosen, chosen);
    gui_test::Pump(10);
    wxTEST_DIALOG(dialog.CreateAndEnd(), gui_test::ExpectModal<CListPropertySheet>([&](CListPropertySheet& sheet) {
      fill(sheet);
      EXPECT_TRUE(sheet.PressOK());
      return sheet.GetReturnCode();
    }));
    return dialog.GetReturnCode();
  }));
}

// The program's first start against the mailbox of pop and an SMTP server on smtpPort:
// the wizard comes up once and is answered with the period (minutes between passes), the
// loopback servers, the mailbox's login and no copies left on the server, and the start
// succeeds.
inline void FirstStart(CProgramShell& shell, const mail_peers::DovecotPop3& pop, unsigned smtpPort,
                       const char* period) {
  using mail_peers::DovecotPop3;
  // The ports are not on the wizard's pages: a user with servers elsewhere than 110 and
  // 25 puts them into the settings file.
  WriteIntSetting(static_cast<int32_t>(pop.Port()), "Service", "Pop3Port");
  WriteIntSetting(static_cast<int32_t>(smtpPort), "Service", "SmtpPort");
  ConnectProgramWindows();
  const auto type = [](wxWindow* page, int id, const char* text) {
    auto* edit = static_cast<wxTextCtrl*>(page->FindWindow(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
  };
  bool started = false;
  int wizardRuns = 0;
  wxTEST_DIALOG(started = shell.Start(), gui_test::ExpectModal<CInitialSetupWizard>([&](CInitialSetupWizard& wizard) {
                  ++wizardRuns;
                  EXPECT_NE(wizard.GetParent(), nullptr);  // the main window exists and owns the wizard
                  wizard.Show();
                  CSetupStepOne* step = wizard.GetStepOne();
                  step->GetPeriodEdit()->SetValue(period);
                  step->GetSubstituteEdit()->SetValue("Customer");
                  EXPECT_TRUE(wizard.PressNext());
                  wxWindow* servers = wizard.GetServersPage();
                  type(servers, kFieldPop3Server, "127.0.0.1");
                  type(servers, kFieldPop3Login, DovecotPop3::kUser);
                  type(servers, IDC_POP3_PASSWORD, DovecotPop3::kPassword);
                  type(servers, kFieldSmtpServer, "127.0.0.1");
                  static_cast<wxCheckBox*>(servers->FindWindow(IDC_LEAVE_COPIES))->SetValue(false);
                  EXPECT_TRUE(wizard.PressFinish());
                  const int code = wizard.GetReturnCode();
                  wizard.Hide();
                  return code;
                }));
  ASSERT_TRUE(started);
  EXPECT_EQ(wizardRuns, 1);
}

// What the user types into the message editor; an empty body is left as it is. html:
// the user first chooses the HTML format in the editor's format list.
struct TypedMessage {
  std::string from;
  std::string subject;
  std::string body;
  bool html = false;
};

// Types the message into the shown editor, whichever body it has: the text box, or the
// HTML page once it has loaded, where the text replaces the page's content as typing over
// a selection of everything does.
inline void TypeMessage(CMessageEditorWindow& editor, const TypedMessage& message) {
  if (message.html && editor.GetBodyMode() != 0) {
    auto* format = static_cast<wxChoice*>(editor.FindWindow(IDC_EDITOR_FORMAT_LIST));
    ASSERT_NE(format, nullptr);
    format->SetSelection(0);
    wxCommandEvent choice(wxEVT_CHOICE, IDC_EDITOR_FORMAT_LIST);
    choice.SetEventObject(format);
    choice.SetInt(0);
    format->GetEventHandler()->ProcessEvent(choice);
    ASSERT_EQ(editor.GetBodyMode(), 0);
  }
  ASSERT_TRUE(gui_test::WaitFor([&] { return editor.GetHtmlBody() == nullptr || editor.IsPageLoaded(); }, 60000))
      << "the page did not load";
  static_cast<wxTextCtrl*>(editor.FindWindow(IDC_EDITOR_FROM))->SetValue(ToWxString(message.from));
  static_cast<wxTextCtrl*>(editor.FindWindow(IDC_EDITOR_SUBJECT))->SetValue(ToWxString(message.subject));
  if (message.body.empty()) return;
  if (editor.GetTextBody() != nullptr) {
    editor.GetTextBody()->SetValue(ToWxString(message.body));
    return;
  }
  ASSERT_NE(editor.GetScriptRunner(), nullptr);
  // The text goes in as a JavaScript string literal: only letters, digits, blanks and
  // plain punctuation are expected in a test's text.
  ASSERT_EQ(message.body.find_first_of("'\\\n\r"), std::string::npos) << message.body;
  wxString result;
  ASSERT_TRUE(editor.GetScriptRunner()->RunNow(
      ToWxString("(function(){document.body.focus();var r=document.createRange();r.selectNodeContents(document.body);"
                 "var s=getSelection();s.removeAllRanges();s.addRange(r);"
                 "return document.execCommand('insertText',false,'" +
                 message.body + "');})()"),
      &result));
  ASSERT_EQ(ToUtf8(result), "true");
}

// A wxTEST_DIALOG expectation of the modal editor: the message typed, then Save && Close.
inline gui_test::ExpectModal<CEditMessageDialog> TypeAndSave(TypedMessage message) {
  return gui_test::ExpectModal<CEditMessageDialog>([message](CEditMessageDialog& editor) {
    editor.Show();
    TypeMessage(editor, message);
    editor.RunCommand(ID_EDITOR_FINISH);
    const int code = editor.GetReturnCode();
    editor.Hide();
    return code;
  });
}

// The status bar's summary pane of the main window.
inline std::string Summary(CMainFrame& frame) {
  return ToUtf8(frame.GetStatusBar()->GetStatusText(CMainFrame::kSummaryPane));
}

// The texts of the sink's messages that hold every one of the pieces. The sink writes its
// file while the message comes in: wait until the pieces are there rather than reading
// a file once.
inline std::vector<std::string> DumpsWith(const mail_peers::SmtpSink& sink, const std::vector<std::string>& pieces) {
  std::vector<std::string> texts;
  for (const auto& dump : sink.Dumps()) {
    const std::string text = mail_peers::ReadFile(dump);
    bool all = true;
    for (const std::string& piece : pieces) all = all && text.find(piece) != std::string::npos;
    if (all) texts.push_back(text);
  }
  return texts;
}

}  // namespace program_test
