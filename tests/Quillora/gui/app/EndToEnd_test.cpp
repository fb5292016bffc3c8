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
#include "Quillora/gui/autoresponder/ListAutoReplyProp.h"
#include "Quillora/gui/autoresponder/ListGeneralProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/MailListView.h"
#include "Quillora/gui/editdialogs/AttachmentEdits.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/newitem/BroadcastEditors.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/shell/FirstStart.h"
#include "Quillora/gui/shell/LogView.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/gui/shell/StartWithSystem.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/app/ProgramTestSupport.h"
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

  CProgramShell shell;
  ASSERT_NO_FATAL_FAILURE(program_test::FirstStart(shell, pop, sink.Port(), "1"));
  EXPECT_EQ(ReadStringSetting("MailServers", "InAddress", ""), "127.0.0.1");
  EXPECT_EQ(ReadIntSetting("Service", "Period", 0), 1);
  CMainFrame* frame = shell.GetMainFrame();
  ASSERT_NE(frame, nullptr);
  auto summary = [&] { return program_test::Summary(*frame); };

  // The user makes the autoresponder: New, Simple Autoresponder, its name, enabled, and
  // the response message typed in the editor, then OK.
  ASSERT_EQ(frame->GetActiveViewIndex(), CMainFrame::kViewAutoresponders);
  long preselected = -1;
  program_test::MakeThroughNew(
      *frame, "Simple Autoresponder",
      [](CListPropertySheet& sheet) {
        auto* general = static_cast<CListGeneralProp*>(sheet.FindPage(ListPageKind::kGeneral));
        general->GetNameEdit()->SetValue("Offers");
        static_cast<wxCheckBox*>(general->FindWindow(IDC_LIST_ENABLED))->SetValue(true);
        auto* response = static_cast<CListAutoReplyProp*>(sheet.FindPage(ListPageKind::kResponse));
        wxTEST_DIALOG(response->EditReplyMessage(),
                      program_test::TypeAndSave({"offers@example.com", "Our prices", "Here they are."}));
      },
      preselected);
  EXPECT_EQ(preselected, 0);
  ASSERT_EQ(frame->GetListView()->GetItemCount(), 1);
  CMailingList list = GetMailingLists().GetAt(frame->GetListView()->GetItemRow(0));
  EXPECT_EQ(list.GetName(), "Offers");
  EXPECT_TRUE(list.IsComplete());

  // Send/Receive: the waiting message is answered with the typed subject.
  ASSERT_TRUE(gui_test::WaitFor([&] { return frame->IsCommandEnabled(ID_SEND_RECEIVE); }, 120000)) << summary();
  frame->RunCommand(ID_SEND_RECEIVE);
  ASSERT_TRUE(gui_test::WaitFor([&] { return sink.Dumps().size() == 1; }, 120000))
      << summary() << pop.Log() << sink.Log();
  EXPECT_TRUE(gui_test::WaitFor([&] {
    return program_test::DumpsWith(sink, {"Subject: Our prices", "Here they are."}).size() == 1;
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
