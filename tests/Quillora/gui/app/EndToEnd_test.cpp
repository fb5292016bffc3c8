// The program as a user meets it, from a fresh data folder: the shell's start-up with the
// real main window and the windows the program connects, a first start whose set-up
// wizard the user fills in to point the program at a dovecot mailbox holding one message
// and an smtp-sink on loopback, an autoresponder made through New and its sheet with the
// response message typed in the editor, Send/Receive with the pass seen in the status bar
// and the events view and the reply in the sink, then a broadcast with an attachment to
// the autoresponder's two prospects (two personalised copies in the sink, without the
// program's own header fields), and Exit answered Yes.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/app/ProgramWindows.h"
#include "Quillora/gui/autoresponder/ListAutoReplyProp.h"
#include "Quillora/gui/autoresponder/ListGeneralProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/MailListView.h"
#include "Quillora/gui/editdialogs/AttachmentEdits.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/editor/MessageEdit.h"
#include "Quillora/gui/newitem/BroadcastEditors.h"
#include "Quillora/gui/newitem/NewItemDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/setup/MailServersPage.h"
#include "Quillora/gui/setup/SetupStepOne.h"
#include "Quillora/gui/setup/SetupWizard.h"
#include "Quillora/gui/shell/FirstStart.h"
#include "Quillora/gui/shell/LogView.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/gui/shell/StartWithSystem.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

using mail_peers::DovecotPop3;
using mail_peers::SmtpSink;

TEST(EndToEnd, AFirstStartAnswersTheWaitingMessageAndShutsDownInOrder) {
  DovecotPop3 pop(false);
  SmtpSink sink({}, "program-sink");
  ASSERT_TRUE(pop.Ready() && sink.Ready()) << pop.Log() << sink.Log();
  pop.Deliver("1", "From: Ann Reader <ann@example.com>\nTo: offers@example.com\nSubject: Price list\n"
                   "Content-Type: text/plain\n\nPlease send me your prices.\n");

  // The ports are not on the wizard's pages: a user with servers elsewhere than 110 and 25
  // puts them into the settings file.
  WriteIntSetting(static_cast<int32_t>(pop.Port()), "Service", "Pop3Port");
  WriteIntSetting(static_cast<int32_t>(sink.Port()), "Service", "SmtpPort");
  ConnectProgramWindows();

  CProgramShell shell;
  bool started = false;
  int wizardRuns = 0;
  auto type = [](wxWindow* page, int id, const char* text) {
    auto* edit = static_cast<wxTextCtrl*>(page->FindWindow(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
  };
  wxTEST_DIALOG(started = shell.Start(), gui_test::ExpectModal<CInitialSetupWizard>([&](CInitialSetupWizard& wizard) {
                  ++wizardRuns;
                  EXPECT_NE(wizard.GetParent(), nullptr);  // the main window exists and owns the wizard
                  wizard.Show();
                  CSetupStepOne* step = wizard.GetStepOne();
                  step->GetPeriodEdit()->SetValue("1");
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
  EXPECT_EQ(ReadStringSetting("MailServers", "InAddress", ""), "127.0.0.1");
  EXPECT_EQ(ReadIntSetting("Service", "Period", 0), 1);
  CMainFrame* frame = shell.GetMainFrame();
  ASSERT_NE(frame, nullptr);
  auto summary = [&] { return ToUtf8(frame->GetStatusBar()->GetStatusText(CMainFrame::kSummaryPane)); };

  // The user makes the autoresponder: New, Simple Autoresponder, its name, enabled, and
  // the response message typed in the editor, then OK.
  ASSERT_EQ(frame->GetActiveViewIndex(), CMainFrame::kViewAutoresponders);
  wxTEST_DIALOG(frame->RunCommand(ID_NEW_ITEM), gui_test::ExpectModal<CNewItemDialog>([&](CNewItemDialog& dialog) {
    EXPECT_EQ(ToUtf8(dialog.GetList()->GetItemText(0)), "Simple Autoresponder");
    EXPECT_EQ(dialog.GetList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    wxTEST_DIALOG(dialog.CreateAndEnd(), gui_test::ExpectModal<CListPropertySheet>([&](CListPropertySheet& sheet) {
      auto* general = static_cast<CListGeneralProp*>(sheet.FindPage(ListPageKind::kGeneral));
      general->GetNameEdit()->SetValue("Offers");
      static_cast<wxCheckBox*>(general->FindWindow(IDC_LIST_ENABLED))->SetValue(true);
      auto* response = static_cast<CListAutoReplyProp*>(sheet.FindPage(ListPageKind::kResponse));
      wxTEST_DIALOG(response->EditReplyMessage(),
                    gui_test::ExpectModal<CEditMessageDialog>([&](CEditMessageDialog& editor) {
                      editor.Show();
                      EXPECT_TRUE(gui_test::WaitFor([&] { return editor.GetHtmlBody() == nullptr || editor.IsPageLoaded(); }));
                      static_cast<wxTextCtrl*>(editor.FindWindow(IDC_EDITOR_FROM))->SetValue("offers@example.com");
                      static_cast<wxTextCtrl*>(editor.FindWindow(IDC_EDITOR_SUBJECT))->SetValue("Our prices");
                      if (editor.GetTextBody() != nullptr) editor.GetTextBody()->SetValue("Here they are.");
                      editor.RunCommand(ID_EDITOR_FINISH);
                      return editor.GetReturnCode();
                    }));
      EXPECT_TRUE(sheet.PressOK());
      return sheet.GetReturnCode();
    }));
    return dialog.GetReturnCode();
  }));
  ASSERT_EQ(frame->GetListView()->GetItemCount(), 1);
  CMailingList list = GetMailingLists().GetAt(frame->GetListView()->GetItemRow(0));
  EXPECT_EQ(list.GetName(), "Offers");
  EXPECT_TRUE(list.IsComplete());

  // Send/Receive: the waiting message is answered with the typed subject.
  ASSERT_TRUE(gui_test::WaitFor([&] { return frame->IsCommandEnabled(ID_SEND_RECEIVE); }, 120000)) << summary();
  frame->RunCommand(ID_SEND_RECEIVE);
  ASSERT_TRUE(gui_test::WaitFor([&] { return sink.Dumps().size() == 1; }, 120000))
      << summary() << pop.Log() << sink.Log();
  // The sink writes its file while the message comes in.
  EXPECT_TRUE(gui_test::WaitFor([&] {
    return mail_peers::ReadFile(sink.Dumps()[0]).find("Subject: Our prices") != std::string::npos;
  })) << mail_peers::ReadFile(sink.Dumps()[0]);
  ASSERT_TRUE(gui_test::WaitFor([&] {
    return summary().rfind("Mail processing complete.", 0) == 0 && summary().find("Received: 1.") != std::string::npos;
  }, 120000)) << summary();
  EXPECT_NE(summary().find("Sent: 1."), std::string::npos) << summary();
  const auto completed = std::chrono::steady_clock::now();
  ASSERT_TRUE(gui_test::WaitFor([&] { return summary() == "Ready"; }, 60000));
  EXPECT_GE(std::chrono::steady_clock::now() - completed, std::chrono::milliseconds(4500));

  // A broadcast with an attachment, written in the editor that Compose opens, to the
  // autoresponder's two prospects.
  ASSERT_GE(list.GetMembers()->Add("carol@example.org", "Carol Jones"), 0);
  ASSERT_GE(list.GetMembers()->Add("dave@example.org", "Dave Smith"), 0);
  const std::filesystem::path attachment = gui_test::TempRoot() / "prices.csv";
  std::ofstream(attachment) << "item,price\nbook,12\n";
  frame->RunCommand(ID_COMPOSE);
  ASSERT_EQ(BroadcastEditors().GetCount(), 1);
  wxWeakRef<CMessageEditorWindow> broadcast(BroadcastEditors().GetEditor(0));
  broadcast->GetComposer().SetRecipient(CMimeMessageComposer::RecipientMailingLists({list.GetGuid()}, false));
  AddAttachmentFile(broadcast->GetComposer().GetMessage(), attachment.string());
  broadcast->ShowMessage();
  ASSERT_TRUE(gui_test::WaitFor([&] { return broadcast->IsPageLoaded(); }));
  static_cast<wxTextCtrl*>(broadcast->FindWindow(IDC_EDITOR_FROM))->SetValue("offers@example.com");
  static_cast<wxTextCtrl*>(broadcast->FindWindow(IDC_EDITOR_SUBJECT))->SetValue("News for $(To-First-Name)");
  broadcast->RunCommand(ID_EDITOR_FINISH);
  ASSERT_TRUE(gui_test::WaitFor([&] { return !broadcast; }));
  ASSERT_TRUE(gui_test::WaitFor([&] { return frame->IsCommandEnabled(ID_SEND_RECEIVE); }, 120000)) << summary();
  frame->RunCommand(ID_SEND_RECEIVE);
  ASSERT_TRUE(gui_test::WaitFor([&] { return sink.Dumps().size() == 3; }, 120000)) << summary() << sink.Log();
  auto broadcasts = [&] {
    std::vector<std::string> texts;
    for (const auto& dump : sink.Dumps()) {
      const std::string text = mail_peers::ReadFile(dump);
      // Whole once the closing boundary line has arrived.
      const size_t end = text.find_last_not_of("\r\n");
      const bool whole = end != std::string::npos && end >= 1 && text.compare(end - 1, 2, "--") == 0;
      if (whole && text.find("News for ") != std::string::npos) texts.push_back(text);
    }
    return texts;
  };
  ASSERT_TRUE(gui_test::WaitFor([&] { return broadcasts().size() == 2; })) << sink.Log();
  std::vector<std::string> subjects;
  const std::string attachmentFolder = attachment.parent_path().string();
  for (const std::string& text : broadcasts()) {
    subjects.push_back(text.substr(text.find("News for "), text.find('\n', text.find("News for ")) - text.find("News for ")));
    EXPECT_NE(text.find("prices.csv"), std::string::npos) << text;
    for (const std::string& internal : {std::string("X-Qo-"), std::string("X-Vek-"), attachmentFolder})
      EXPECT_EQ(text.find(internal), std::string::npos) << internal << "\n" << text;
  }
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"News for Carol", "News for Dave"}));

  wxListCtrl* events = frame->GetLogView()->GetList();
  bool processingStarted = false;
  bool finished = false;
  for (long item = 0; item < events->GetItemCount(); ++item) {
    const std::string line = ToUtf8(events->GetItemText(item));
    processingStarted = processingStarted || line.rfind("Processing started", 0) == 0;
    finished = finished || line == "Processing finished.";
  }
  EXPECT_TRUE(processingStarted && finished) << events->GetItemCount() << " lines";
  EXPECT_EQ(sink.Dumps().size(), 3u);
  frame->SwitchView(CMainFrame::kViewEvents);
  gui_test::SaveScreenshot(frame, "program-after-pass");

  wxTEST_DIALOG(frame->Close(false), gui_test::ExpectMessageBox(wxID_YES, {}));
  ASSERT_TRUE(gui_test::WaitFor([&] { return shell.GetMainFrame() == nullptr; }));
  shell.Stop();
  EXPECT_EQ(ReadIntSetting("Execution", "WasShutDown", -1), 1);
  EXPECT_EQ(ReadIntSetting("Execution", "Configured", -1), 1);
  EXPECT_TRUE(IsStartWithSystemEnabled());
}

}  // namespace
