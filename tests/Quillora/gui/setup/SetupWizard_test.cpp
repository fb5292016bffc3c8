// The first-run wizard under X: the dial-up page added and removed by the first page's box
// (never twice, not at all without dial-up networking), the period and substitute checks,
// settings written page by page, the servers page checked on Next and Finish but not on
// Back, and committed by the wizard even when untouched.
#include "Quillora/gui/setup/SetupWizard.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/setup/ConnectionPage.h"
#include "Quillora/gui/setup/MailServersPage.h"
#include "Quillora/gui/setup/SetupStepOne.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

namespace fs = std::filesystem;

// Settings are written in SetUp before a wizard exists; a test may change them further and then
// calls Open, or lets RunSetupWizard make its own wizard, in which case wizard_ stays null.
class SetupWizardTest : public ::testing::Test {
 protected:
  // Sets up dial-up networking as the wizard looks for it: a program at PppdPath and a peers
  // folder holding one entry. With both in place the first page's box is enabled.
  void SetUp() override {
    const fs::path root = gui_test::TempRoot() / "wizard";
    fs::create_directories(root / "peers");
    std::ofstream(root / "pppd") << "#!/bin/sh\nexit 0\n";
    // A file written through a stream has no execute permission, so it is granted here.
    fs::permissions(root / "pppd", fs::perms::owner_all);
    std::ofstream(root / "peers" / "provider") << "noauth\n";
    WriteStringSetting((root / "pppd").string(), "Connection", "PppdPath");
    WriteStringSetting((root / "peers").string(), "Connection", "PeersFolder");
    // Blank server fields make the servers page refuse Finish until a test fills them in, and drop
    // values an earlier test left behind.
    for (const char* key : {"InAddress", "InLogin", "InPass", "OutAddress"}) WriteStringSetting("", "MailServers", key);
    WriteIntSetting(60, "Service", "Period");
    WriteStringSetting("Friend", "Service", "SubstituteName");
  }
  // Destroy on a top-level window only queues the deletion; pumping the event loop lets it happen
  // before the next test. The null check serves tests that never call Open.
  void TearDown() override {
    if (wizard_ != nullptr) wizard_->Destroy();
    gui_test::Pump(20);
  }
  // Kept out of SetUp so that a test can still change settings the wizard takes in while it is
  // built, such as PeersFolder.
  void Open() {
    wizard_ = new CInitialSetupWizard(nullptr);
    wizard_->Build();
    wizard_->Show();
    gui_test::Pump(50);
  }
  // SetValue changes the box without sending an event, so the click is made by hand and given to
  // the box's handlers. Calling this twice with the same value therefore delivers two click
  // events, which a real user could not produce.
  void ClickDialUpBox(bool tick) {
    wxCheckBox* box = wizard_->GetStepOne()->GetDialUpBox();
    box->SetValue(tick);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    click.SetInt(tick ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(click);
  }
  wxWindow* Button(int id) { return wizard_->FindWindow(id); }
  // The active page has all the room it asks for: nothing of it is cut off.
  void ExpectActivePageWhole() {
    // The assertion leaves only this helper, not the calling test; it is there to keep the lines
    // below from using a null page.
    CPropertyPage* page = wizard_->GetActivePage();
    ASSERT_NE(page, nullptr);
    EXPECT_GE(page->GetSize().x, page->GetBestSize().x) << page->GetTitle();
    EXPECT_GE(page->GetSize().y, page->GetBestSize().y) << page->GetTitle();
  }
  CInitialSetupWizard* wizard_ = nullptr;
};

// The first page's texts as the user reads them, wrapped lines joined again.
TEST_F(SetupWizardTest, TheFirstPageReadsAsWritten) {
  Open();
  // Every label ends up between two bars, so a search text that starts with a bar matches only
  // from the beginning of a label.
  std::string texts = "|";
  for (wxWindow* child : wizard_->GetStepOne()->GetChildren()) {
    wxString label = child->GetLabel();
    label.Replace("\n", " ");
    texts += ToUtf8(label) + "|";
  }
  EXPECT_NE(texts.find("|Please answer a couple of questions to set up the application. Once you have completed the "
                       "setup, this window will not show up again."),
            std::string::npos)
      << texts;
  EXPECT_EQ(ToUtf8(wizard_->GetStepOne()->FindWindow(1156)->GetLabel()), "Additional options");
}

TEST_F(SetupWizardTest, TheDialUpPageComesAndGoesWithTheBoxAndNeverTwice) {
  Open();
  gui_test::SaveScreenshot(wizard_, "wizard_step_one");
  ExpectActivePageWhole();
  // The first page and the mail servers page; the dial-up page is not counted until the box is
  // ticked.
  ASSERT_EQ(wizard_->GetPageCount(), 2u);
  EXPECT_TRUE(wizard_->GetStepOne()->GetDialUpBox()->IsEnabled());
  ClickDialUpBox(true);
  // The second tick must find the page already there: the count goes from 2 to 3 and stays at 3.
  ClickDialUpBox(true);
  ASSERT_EQ(wizard_->GetPageCount(), 3u);
  EXPECT_EQ(wizard_->GetPage(2), wizard_->GetDialUpPage()) << "after the mail servers page";
  ClickDialUpBox(false);
  EXPECT_EQ(wizard_->GetPageCount(), 2u);
  ClickDialUpBox(true);
  EXPECT_EQ(wizard_->GetPageCount(), 3u);

  // Through to the dial-up page, which is last: Back and Finish.
  WriteStringSetting("pop.example.org", "MailServers", "InAddress");
  // The first page passes its checks with the period 60 and the substitute "Friend" from SetUp.
  EXPECT_TRUE(wizard_->PressNext());
  auto* servers = wizard_->GetServersPage();
  // Next checks this page too, so it needs both servers and the login; the password stays empty
  // and does not hold the user back.
  static_cast<wxTextCtrl*>(servers->FindWindow(kFieldPop3Server))->SetValue("pop.example.org");
  static_cast<wxTextCtrl*>(servers->FindWindow(kFieldPop3Login))->SetValue("reader");
  static_cast<wxTextCtrl*>(servers->FindWindow(kFieldSmtpServer))->SetValue("smtp.example.org");
  gui_test::SaveScreenshot(wizard_, "wizard_mail_servers");
  ExpectActivePageWhole();
  EXPECT_TRUE(wizard_->PressNext());
  EXPECT_EQ(wizard_->GetActivePage(), wizard_->GetDialUpPage());
  EXPECT_TRUE(Button(wxID_BACKWARD)->IsEnabled());
  EXPECT_TRUE(Button(ID_WIZFINISH)->IsShown());
  // One row, matching the single file SetUp put in the peers folder.
  EXPECT_EQ(wizard_->GetDialUpPage()->GetList()->GetItemCount(), 1);
  gui_test::SaveScreenshot(wizard_, "wizard_dial_up");
  ExpectActivePageWhole();
  static_cast<wxCheckBox*>(wizard_->GetDialUpPage()->FindWindow(IDC_HANG_UP))->SetValue(true);
  // Zeroed after the box is ticked, so the 1 read back below can come only from the page being
  // saved by Finish.
  WriteIntSetting(0, "Connection", "HangUp");
  EXPECT_TRUE(wizard_->PressFinish());
  EXPECT_EQ(ReadIntSetting("Connection", "HangUp", 0), 1) << "the dial-up page saved on Finish";
}

TEST_F(SetupWizardTest, WithoutDialUpNetworkingTheBoxIsDisabled) {
  // Must come before Open, because the box's state is already settled when the wizard is shown. It
  // replaces the folder SetUp named, while the pppd program stays available.
  WriteStringSetting((gui_test::TempRoot() / "no-peers").string(), "Connection", "PeersFolder");
  Open();
  EXPECT_FALSE(wizard_->GetStepOne()->GetDialUpBox()->IsEnabled());
  EXPECT_EQ(wizard_->GetPageCount(), 2u);
}

TEST_F(SetupWizardTest, BadPeriodsAndAnEmptySubstituteKeepTheUserOnTheFirstPage) {
  Open();
  CSetupStepOne* step = wizard_->GetStepOne();
  EXPECT_EQ(step->GetPeriodEdit()->GetValue(), "60");
  EXPECT_EQ(step->GetSubstituteEdit()->GetValue(), "Friend");
  struct Case {
    const char* period;
    const char* substitute;
    const char* message;
    wxTextCtrl* focused;
  };
  // The second case has both fields wrong and expects the period's message, which fixes the order
  // of the checks: period first, substitute second.
  const Case cases[] = {
      {"0", "Friend", "The period must be an integer greater than zero.", step->GetPeriodEdit()},
      {"abc", "", "The period must be an integer greater than zero.", step->GetPeriodEdit()},
      {"5", "",
       "Please enter a substitute for an empty name field.\n\nThis substitute is used in all outgoing messages to "
       "resolve a name field whenever the prospect has no name.",
       step->GetSubstituteEdit()},
  };
  for (const Case& c : cases) {
    step->GetPeriodEdit()->SetValue(c.period);
    step->GetSubstituteEdit()->SetValue(c.substitute);
    // Starts as true so that only a refusal returned by PressNext can make the check below pass.
    bool went = true;
    wxTEST_DIALOG(went = wizard_->PressNext(),
                  gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { EXPECT_EQ(box.GetMessage(), c.message); }));
    EXPECT_FALSE(went) << c.period;
    EXPECT_EQ(wizard_->GetActiveIndex(), 0) << c.period;
    EXPECT_EQ(wxWindow::FindFocus(), c.focused) << c.period;
    // This matters most in the third case: 5 is a valid period, yet 60 is still stored, so both
    // fields must pass before either is written.
    EXPECT_EQ(ReadIntSetting("Service", "Period", 0), 60) << "nothing written";
  }
  // A leading space is accepted: " 15" is stored as the number 15.
  step->GetPeriodEdit()->SetValue(" 15");
  step->GetSubstituteEdit()->SetValue("Reader");
  // Cleared first to show that leaving the page turns the periodic check on, not merely that it
  // was on before.
  WriteIntSetting(0, "Service", "UsePeriod");
  EXPECT_TRUE(wizard_->PressNext());
  EXPECT_EQ(ReadIntSetting("Service", "Period", 0), 15);
  EXPECT_EQ(ReadIntSetting("Service", "UsePeriod", 0), 1);
  EXPECT_EQ(ReadStringSetting("Service", "SubstituteName", ""), "Reader");

  // The servers page: Finish checks it, Back does not; cancelling keeps the first page's values.
  bool finished = true;
  // With the dial-up page absent, the servers page is the last one, and its incoming address is
  // still the empty text from SetUp.
  wxTEST_DIALOG(finished = wizard_->PressFinish(), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Please enter the address of an incoming mail server (POP3).");
                }));
  EXPECT_FALSE(finished);
  EXPECT_EQ(wxWindow::FindFocus(), wizard_->GetServersPage()->FindWindow(kFieldPop3Server));
  // The same empty address that stopped Finish does not stop Back, and no message box is expected
  // here.
  EXPECT_TRUE(wizard_->PressBack());
  EXPECT_EQ(wizard_->GetActiveIndex(), 0);
  wizard_->PressCancel();
  // Cancel does not roll back: 15 was stored when Next left the first page.
  EXPECT_EQ(ReadIntSetting("Service", "Period", 0), 15);
}

TEST_F(SetupWizardTest, TheWizardsServersPageCommitsEvenUntouched) {
  WriteStringSetting("pop.example.org", "MailServers", "InAddress");
  WriteStringSetting("reader", "MailServers", "InLogin");
  WriteStringSetting("smtp.example.org", "MailServers", "OutAddress");
  CMailingLists& lists = GetMailingLists();
  // The autoresponder takes its servers from the settings above; the two setters below then make
  // it differ from them, so a commit by the wizard becomes visible.
  const int row = CreateAutoresponderFromSetup(false, lists);
  ASSERT_GE(row, 0);
  lists.GetAt(row).SetSmtpConnections(5);
  lists.GetAt(row).SetPop3Server("old.example.org");

  int result = 0;
  // RunSetupWizard blocks in a modal loop, so the pages are driven from inside the hook. No field
  // is edited, and the code that Finish set is handed back as the dialog's result.
  wxTEST_DIALOG(result = RunSetupWizard(nullptr), gui_test::ExpectModal<CInitialSetupWizard>([](CInitialSetupWizard& w) {
                  EXPECT_TRUE(w.PressNext());
                  EXPECT_TRUE(w.PressFinish());
                  return w.GetReturnCode();
                }));
  EXPECT_EQ(result, ID_WIZFINISH);
  EXPECT_EQ(lists.GetAt(row).GetPop3Server(), "pop.example.org");
  // The commit also replaces the 5 connections set above with 1, though nothing on the page was
  // touched.
  EXPECT_EQ(lists.GetAt(row).GetSmtpConnections(), 1);
}

}  // namespace
