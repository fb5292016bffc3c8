// The program as a user meets it, from a fresh data folder: the shell's start-up with the
// real main window, a first start whose set-up points the program at a dovecot mailbox
// holding one message and an smtp-sink on loopback, one autoresponder made from that
// set-up before the worker starts, one whole pass seen in the status bar and the events
// view, the reply in the sink, and Exit answered Yes.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/base/WxText.h"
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

  // What the set-up's pages write, then the autoresponder New makes from it.
  int wizardRuns = 0;
  SetSetupWizardRunner([&](wxWindow* parent) {
    ++wizardRuns;
    EXPECT_NE(parent, nullptr);  // the main window exists and owns the wizard
    WriteIntSetting(1, "Service", "UsePeriod");
    WriteIntSetting(1, "Service", "Period");
    WriteStringSetting("Customer", "Service", "SubstituteName");
    WriteStringSetting("127.0.0.1", "MailServers", "InAddress");
    WriteStringSetting(DovecotPop3::kUser, "MailServers", "InLogin");
    WriteStringSetting(DovecotPop3::kPassword, "MailServers", "InPass");
    WriteStringSetting("127.0.0.1", "MailServers", "OutAddress");
    WriteIntSetting(static_cast<int32_t>(pop.Port()), "Service", "Pop3Port");
    WriteIntSetting(static_cast<int32_t>(sink.Port()), "Service", "SmtpPort");
    WriteIntSetting(0, "MailServers", "LeaveCopies");

    CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(false, GetMailingLists()));
    list.SetName("Offers");
    list.SetEnabled(true);
    list.SetComplete(true);
    CRule rule;
    EXPECT_TRUE(LoadAutoReplyRule(list, rule));
    rule.SetReply(1);
    rule.GetReplyMessage().Parse("From: offers@example.com\nSubject: Our prices\nContent-Type: text/plain\n\n"
                                 "Dear $(First-Name), here they are.\n");
    EXPECT_TRUE(SaveAutoReplySettings(rule, list));
    return true;
  });

  CProgramShell shell;
  ASSERT_TRUE(shell.Start());
  EXPECT_EQ(wizardRuns, 1);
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
  bool started = false;
  bool finished = false;
  for (long item = 0; item < events->GetItemCount(); ++item) {
    const std::string line = ToUtf8(events->GetItemText(item));
    started = started || line.rfind("Processing started", 0) == 0;
    finished = finished || line == "Processing finished.";
  }
  EXPECT_TRUE(started && finished) << events->GetItemCount() << " lines";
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
