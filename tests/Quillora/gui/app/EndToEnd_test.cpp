// The program as a user meets it, from a fresh data folder: the shell's start-up with the
// real main window and the windows the program connects, a first start whose set-up
// wizard the user fills in to point the program at a dovecot mailbox holding one message
// and an smtp-sink on loopback, one autoresponder made from that set-up before the worker
// starts, one whole pass seen in the status bar and the events view, the reply in the
// sink, and Exit answered Yes.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/app/ProgramWindows.h"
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
#include "Quillora/store/Rule.h"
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

                  // The autoresponder the user then makes from the set-up.
                  CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(false, GetMailingLists()));
                  list.SetName("Offers");
                  list.SetEnabled(true);
                  list.SetComplete(true);
                  CRule rule;
                  EXPECT_TRUE(LoadAutoReplyRule(list, rule));
                  rule.SetReply(1);
                  rule.GetReplyMessage().Parse(
                      "From: offers@example.com\nSubject: Our prices\nContent-Type: text/plain\n\n"
                      "Dear $(First-Name), here they are.\n");
                  EXPECT_TRUE(SaveAutoReplySettings(rule, list));
                  return code;
                }));
  ASSERT_TRUE(started);
  EXPECT_EQ(wizardRuns, 1);
  EXPECT_EQ(ReadStringSetting("MailServers", "InAddress", ""), "127.0.0.1");
  EXPECT_EQ(ReadIntSetting("Service", "Period", 0), 1);
  CMainFrame* frame = shell.GetMainFrame();
  ASSERT_NE(frame, nullptr);
  auto summary = [&] { return ToUtf8(frame->GetStatusBar()->GetStatusText(CMainFrame::kSummaryPane)); };

  ASSERT_TRUE(gui_test::WaitFor([&] { return summary().rfind("Mail processing complete.", 0) == 0; }, 120000))
      << summary() << pop.Log() << sink.Log();
  EXPECT_NE(summary().find("Received: 1."), std::string::npos) << summary();
  EXPECT_NE(summary().find("Sent: 1."), std::string::npos) << summary();
  const auto completed = std::chrono::steady_clock::now();
  ASSERT_TRUE(gui_test::WaitFor([&] { return summary() == "Ready"; }, 60000));
  EXPECT_GE(std::chrono::steady_clock::now() - completed, std::chrono::milliseconds(4500));

  wxListCtrl* events = frame->GetLogView()->GetList();
  bool processingStarted = false;
  bool finished = false;
  for (long item = 0; item < events->GetItemCount(); ++item) {
    const std::string line = ToUtf8(events->GetItemText(item));
    processingStarted = processingStarted || line.rfind("Processing started", 0) == 0;
    finished = finished || line == "Processing finished.";
  }
  EXPECT_TRUE(processingStarted && finished) << events->GetItemCount() << " lines";
  EXPECT_EQ(sink.Dumps().size(), 1u);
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
