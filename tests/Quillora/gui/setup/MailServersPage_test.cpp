// The mail servers page in the autoresponder sheet's layout under X: enable rules after
// clicks, the check on OK (message, focus, nothing written), an untouched page writing
// nothing, the outgoing log-in dialog (blank account refused, password stored protected),
// and the SMTP test run from its button through the default message editor to smtp-sink.
#include "Quillora/gui/setup/MailServersPage.h"

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/setup/OutServerDialog.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/editor/MessageEdit.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/Shared/SendDaemon/MailPeers.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/setup/SetupTestSupport.h"

namespace {

// Drives the servers page inside its property sheet as a user would. SetUp() writes known
// settings, and Open() must come after it because the page fills its controls from them. Tick()
// and text edits then change the controls, and the tests read back the controls, the settings and
// the mailing lists. Dialogs that would block are answered by hooks, and TearDown() destroys the
// sheet that is still held.
class MailServersPageTest : public ::testing::Test {
 protected:
  // Starts from SMTP delivery with no outgoing log-in and copies left on the server, the state
  // whose enabled controls the first test checks before any click.
  void SetUp() override {
    WriteStringSetting("pop.example.org", "MailServers", "InAddress");
    WriteStringSetting("reader", "MailServers", "InLogin");
    WriteStringSetting("smtp.example.org", "MailServers", "OutAddress");
    WriteIntSetting(0, "MailServers", "OutDirectDelivery");
    WriteIntSetting(0, "MailServers", "OutAuth");
    WriteIntSetting(1, "MailServers", "LeaveCopies");
  }
  void TearDown() override {
    // The pointer is still null when a test leaves before Open(), as the SMTP test does when it is
    // skipped. Destroy() on a top-level window takes effect later, so events are pumped
    // afterwards.
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
  }
  // A second call replaces both pointers without destroying the old sheet, so the caller destroys
  // it first.
  void Open(bool modified = false) {
    sheet_ = new CPropertySheet("Autoresponder Properties", nullptr);
    page_ = new CGlobalServersProp(modified, 0, IDD_MAIL_SERVERS_SHEET);
    sheet_->AddPage(page_);
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(50);
  }
  template <class T>
  T* Get(int id) {
    // The cast is unchecked: the caller must name the control's real type, and an id that is not
    // on the page gives null.
    return static_cast<T*>(page_->FindWindow(id));
  }
  // A click as the user makes it: the value, then the control's event.
  void Tick(int id, bool on) {
    // The control's own type decides which event is sent. SetValue() on a check box or radio
    // button raises none in wxWidgets, so without the hand-made one the page's handlers would not
    // run.
    if (auto* box = dynamic_cast<wxCheckBox*>(page_->FindWindow(id))) {
      box->SetValue(on);
      wxCommandEvent click(wxEVT_CHECKBOX, id);
      click.SetEventObject(box);
      click.SetInt(on ? 1 : 0);
      box->GetEventHandler()->ProcessEvent(click);
    } else {
      auto* radio = Get<wxRadioButton>(id);
      // The parameter on is not used here: a click can only select a radio button, and its partner
      // in the group is cleared by that.
      radio->SetValue(true);
      wxCommandEvent click(wxEVT_RADIOBUTTON, id);
      click.SetEventObject(radio);
      radio->GetEventHandler()->ProcessEvent(click);
    }
  }
  bool Enabled(int id) { return page_->FindWindow(id)->IsEnabled(); }

  // Raw pointers, because wxWidgets windows are ended with Destroy() and not by an owner's delete.
  CPropertySheet* sheet_ = nullptr;
  CGlobalServersProp* page_ = nullptr;
};

TEST_F(MailServersPageTest, EnableRulesFollowTheClicks) {
  Open();
  std::vector<bool> reported;
  // Set after Open(), so that only the changes made by the clicks below are counted.
  page_->SetModifiedListener([&](bool modified) { reported.push_back(modified); });
  gui_test::SaveScreenshot(sheet_, "mail_servers_sheet");
  EXPECT_EQ(page_->GetTitle(), "Mail &Servers");
  EXPECT_NE(page_->FindWindow(IDC_SERVERS_NOTE), nullptr) << "the sheet's layout carries the note";
  EXPECT_NE(Get<wxTextCtrl>(IDC_POP3_PASSWORD)->GetWindowStyle() & wxTE_PASSWORD, 0);
  EXPECT_EQ(Get<wxTextCtrl>(kFieldPop3Server)->GetValue(), "pop.example.org");
  EXPECT_TRUE(Enabled(IDC_NO_COPY_IF_MATCHED));
  EXPECT_FALSE(Enabled(IDC_SMTP_SETTINGS));
  EXPECT_FALSE(Enabled(kFieldDnsServer));

  Tick(IDC_LEAVE_COPIES, false);
  EXPECT_FALSE(Enabled(IDC_NO_COPY_IF_MATCHED));
  Tick(IDC_SMTP_LOGIN, true);
  EXPECT_TRUE(Enabled(IDC_SMTP_SETTINGS));
  Tick(IDC_SEND_DIRECT, true);
  // The int{} gives the list one element type; the field constant has an enum type of its own, and
  // mixing it with plain ids would not compile.
  for (int id : {int{kFieldSmtpServer}, IDC_SMTP_LOGIN, IDC_POP3_BEFORE_SMTP, IDC_SMTP_SETTINGS}) EXPECT_FALSE(Enabled(id)) << id;
  for (int id : {int{kFieldDnsServer}, IDC_DNS_DETECT}) EXPECT_TRUE(Enabled(id)) << id;
  // The log-in was ticked before the switch to direct delivery and is not ticked again, so the
  // settings button coming back shows that the tick was kept.
  Tick(IDC_SEND_BY_SMTP, true);
  EXPECT_TRUE(Enabled(IDC_SMTP_SETTINGS));
  EXPECT_FALSE(Enabled(kFieldDnsServer));
  EXPECT_TRUE(page_->IsModified());
  // One report for each of the four Tick() calls since the listener was set.
  EXPECT_EQ(reported.size(), 4u) << "each change told the sheet";
  EXPECT_TRUE(reported.back());
}

TEST_F(MailServersPageTest, OKChecksFirstAndAnUntouchedPageWritesNothing) {
  CMailingLists& lists = GetMailingLists();
  const int row = CreateAutoresponderFromSetup(false, lists);
  ASSERT_GE(row, 0);
  // A commit sets this to 1, so a 5 shows that none took place and a 1 that one did.
  lists.GetAt(row).SetSmtpConnections(5);

  Open();
  EXPECT_TRUE(page_->IsValid());
  // Nothing was changed and the page was opened as unmodified, so OK succeeds without a commit.
  EXPECT_TRUE(sheet_->PressOK());
  EXPECT_EQ(lists.GetAt(row).GetSmtpConnections(), 5) << "nothing committed";

  sheet_->Destroy();
  Open();
  // Two faults at once: the check names the SMTP server first and the account name only after that
  // is mended. SetValue() on a text control raises its own text event, so none is made by hand.
  Get<wxTextCtrl>(kFieldPop3Login)->SetValue("  ");
  Get<wxTextCtrl>(kFieldSmtpServer)->SetValue("");
  EXPECT_FALSE(page_->IsValid());
  // Starts as true, so the later check holds only if PressOK() really returned false.
  bool closed = true;
  // wxTEST_DIALOG runs its first argument while the expected boxes are answered without a modal
  // loop; the assignment inside it carries the result out.
  wxTEST_DIALOG(closed = sheet_->PressOK(), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Please enter the address of an outgoing mail server (SMTP).");
                }));
  EXPECT_FALSE(closed);
  EXPECT_EQ(wxWindow::FindFocus(), page_->FindWindow(kFieldSmtpServer));
  // Mends only the server. The second OK must fail on the account name, and the stored address
  // stays the old one: a field that is already good is not written while another is bad.
  Get<wxTextCtrl>(kFieldSmtpServer)->SetValue("relay.example.org");
  wxTEST_DIALOG(closed = sheet_->PressOK(), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Please enter the account name (user name).");
                }));
  EXPECT_FALSE(closed);
  EXPECT_EQ(ReadStringSetting("MailServers", "OutAddress", ""), "smtp.example.org") << "nothing written";
  Get<wxTextCtrl>(kFieldPop3Login)->SetValue("reader2");
  EXPECT_TRUE(sheet_->PressOK());
  EXPECT_EQ(ReadStringSetting("MailServers", "OutAddress", ""), "relay.example.org");
  EXPECT_EQ(lists.GetAt(row).GetPop3Login(), "reader2");
  EXPECT_EQ(lists.GetAt(row).GetSmtpConnections(), 1);
}

TEST_F(MailServersPageTest, TheOutgoingLogInRefusesABlankAccountAndStoresThePasswordProtected) {
  Open();
  Tick(IDC_SMTP_LOGIN, true);
  // The message box comes second because it opens while the first dialog's hook is still running,
  // out of the PressOK() with a blank account.
  wxTEST_DIALOG(page_->EditSmtpLogin(),
                gui_test::ExpectModal<COutServerDialog>([](COutServerDialog& dialog) {
                  EXPECT_NE(dialog.GetPasswordEdit()->GetWindowStyle() & wxTE_PASSWORD, 0);
                  dialog.GetLoginEdit()->SetValue("   ");
                  EXPECT_FALSE(dialog.PressOK());
                  EXPECT_EQ(wxWindow::FindFocus(), dialog.GetLoginEdit());
                  dialog.GetLoginEdit()->SetValue("relay-user");
                  dialog.GetPasswordEdit()->SetValue("relay secret 77");
                  EXPECT_TRUE(dialog.PressOK());
                  // The hook's return value stands in for the result of ShowModal(), so this is
                  // what the page sees.
                  return wxID_OK;
                }),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Please enter the account name.");
                }));
  // Stored although OK was never pressed on the sheet: the log-in is written when its own dialog
  // closes.
  EXPECT_EQ(ReadStringSetting("MailServers", "OutLogin", ""), "relay-user");
  EXPECT_EQ(ReadStringSetting("MailServers", "OutPass", ""), "relay secret 77");
  // The settings hand the password back in clear, so the file itself is searched for it.
  EXPECT_EQ(setup_test::ReadWholeFile(GetSettingsFilePath()).find("relay secret 77"), std::string::npos);
  {
    // Shown without a modal loop, just for the picture; it goes away with the block.
    COutServerDialog dialog("a", "b", 64, 64, nullptr);
    dialog.Show();
    gui_test::Pump(20);
    gui_test::SaveScreenshot(&dialog, "out_server_dialog");
  }
}

TEST_F(MailServersPageTest, TheSmtpButtonSendsTheMessageEditedInTheMessageEditor) {
  mail_peers::SmtpSink sink;
  if (!sink.Ready()) GTEST_SKIP() << "smtp-sink did not start";
  // Sends the test message to the port the sink listens on instead of the usual SMTP port.
  WriteIntSetting(static_cast<int>(sink.Port()), "Service", "SmtpPort");
  Open();
  // The settings still hold smtp.example.org and OK is not pressed, so a message that reaches the
  // sink proves that the test uses the text in the control.
  Get<wxTextCtrl>(kFieldSmtpServer)->SetValue("127.0.0.1");
  auto field = [](wxWindow* window, int id) { return static_cast<wxTextCtrl*>(window->FindWindow(id)); };
  wxTEST_DIALOG(page_->VerifySmtp(),
                gui_test::ExpectModal<CEditMessageDialog>([&](CEditMessageDialog& editor) {
                  // The hook answers for the modal loop: the editor is shown as a window.
                  editor.Show();
                  EXPECT_EQ(editor.GetMode(), 0);
                  EXPECT_EQ(field(&editor, IDC_EDITOR_SUBJECT)->GetValue(), "Testing SMTP Settings");
                  EXPECT_TRUE(field(&editor, IDC_EDITOR_TO)->IsEnabled());
                  EXPECT_EQ(field(&editor, IDC_EDITOR_TO)->GetValue(), "");
                  gui_test::SaveScreenshot(&editor, "smtp_test_message");
                  field(&editor, IDC_EDITOR_FROM)->SetValue("tester@example.org");
                  field(&editor, IDC_EDITOR_TO)->SetValue("someone@example.org");
                  editor.GetTextBody()->SetValue("Edited body 3141.");
                  // Finish comes before the return code is read, so the hook hands back what the
                  // editor decided and not a fixed OK.
                  editor.RunCommand(ID_EDITOR_FINISH);
                  const int code = editor.GetReturnCode();
                  editor.Hide();
                  return code;
                }),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Message sent successfully.");
                  EXPECT_NE(box.GetMessageDialogStyle() & wxICON_INFORMATION, 0);
                }));
  // The sink is a process of its own, so its dump is waited for. Asserted because front() below
  // needs a dump to be there.
  ASSERT_TRUE(gui_test::WaitFor([&] { return !sink.Dumps().empty(); }));
  EXPECT_NE(mail_peers::ReadFile(sink.Dumps().front()).find("Edited body 3141."), std::string::npos);
  // Nothing of the test message is left on disk after a successful run.
  EXPECT_FALSE(std::filesystem::exists(GetLastSmtpTestFolder()));
}

}  // namespace
