// OK of the autoresponder sheet as the user meets it, with real clicks on the sheet's own
// buttons and tabs: a refused OK leaves the sheet usable (no wait window, nothing
// disabled) whatever blank-only value refused it; the checks with messages belong to OK
// and never to a change of tab; the pages save all together or not at all.
#include "Quillora/gui/autoresponder/ListPropertySheet.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/autoresponder/ListGeneralProp.h"
#include "Quillora/gui/autoresponder/ListMembersProp.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/prospects/ListMemberDialog.h"
#include "Quillora/gui/setup/MailServersPage.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/harness/UserInput.h"

namespace {

using sheet_test::NewList;

class SheetOkTest : public sheet_test::SheetTest {
 protected:
  void Open(const CMailingList& list, bool isNew) {
    SheetTest::Open(list, isNew);
    gui_test::BringToFront(sheet_);
  }
  wxWindow* Button(int id) const { return sheet_->FindWindow(id); }
  size_t IndexOf(ListPageKind kind) const {
    for (size_t index = 0; index < sheet_->GetPageCount(); ++index)
      if (sheet_->GetPage(index) == sheet_->FindPage(kind)) return index;
    ADD_FAILURE() << "no such page";
    return 0;
  }
  CGlobalServersProp* Servers() const {
    return static_cast<CGlobalServersProp*>(sheet_->FindPage(ListPageKind::kMailServers));
  }
  wxTextCtrl* ServerEdit(int id) const { return static_cast<wxTextCtrl*>(Servers()->FindWindow(id)); }
  // A real click on OK that the sheet refuses with a message box (and, when asked, the
  // message editor, cancelled); the box's text.
  std::string ClickRefusedOk(bool editorOpens) {
    std::string shown;
    const auto box = gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& dialog) {
      shown = dialog.GetMessage().ToStdString();
    });
    const auto editor =
        gui_test::ExpectModal<CEditMessageDialog>([](CEditMessageDialog&) { return static_cast<int>(wxID_CANCEL); });
    if (editorOpens) {
      wxTEST_DIALOG(gui_test::ClickOn(Button(wxID_OK)), box, editor);
    } else {
      wxTEST_DIALOG(gui_test::ClickOn(Button(wxID_OK)), box);
    }
    return shown;
  }
  // The sheet after a refusal is as usable as before it: open, enabled, no wait window.
  void ExpectUsable(const std::string& what) {
    EXPECT_TRUE(sheet_->IsShown()) << what;
    EXPECT_TRUE(sheet_->IsEnabled()) << what << ": the sheet is disabled";
    EXPECT_FALSE(sheet_->IsApplyingShown()) << what;
    EXPECT_EQ(GetWaitDlg(), nullptr) << what << ": a wait window outlived the refused OK";
  }
};

// Every page with a silent check, each of its fields given a value of blanks only: OK is
// refused by that page's message, and the sheet stays usable: Cancel (a real click) ends
// it, and nothing was written.
TEST_F(SheetOkTest, ARefusedOkLeavesTheSheetUsableForEveryBlankValue) {
  struct Case {
    std::string name;
    bool simple;
    bool isNew;
    std::function<void(CMailingList&)> beforeOpening;  // values stored before the sheet opens
    std::function<void()> onScreen;                     // values typed into the sheet
    ListPageKind page;
    std::string message;
    bool editorOpens;
  };
  std::vector<Case> cases;
  for (const std::string blank : {" ", "\t", "  \t "}) {
    const auto typed = [this, blank](int id) { return [this, blank, id] { ServerEdit(id)->SetValue(blank); }; };
    cases.push_back({"name", true, true, nullptr,
                     [this, blank] {
                       static_cast<CListGeneralProp*>(sheet_->FindPage(ListPageKind::kGeneral))
                           ->GetNameEdit()
                           ->SetValue(blank);
                     },
                     ListPageKind::kGeneral, "The autoresponder name cannot be empty. Please enter a name.", false});
    cases.push_back({"POP3 server", true, false, nullptr, typed(kFieldPop3Server), ListPageKind::kMailServers,
                     "Please enter the address of an incoming mail server (POP3).", false});
    cases.push_back({"account name", false, false, nullptr, typed(kFieldPop3Login), ListPageKind::kMailServers,
                     "Please enter the account name (user name).", false});
    cases.push_back({"SMTP server", true, false, nullptr, typed(kFieldSmtpServer), ListPageKind::kMailServers,
                     "Please enter the address of an outgoing mail server (SMTP).", false});
    cases.push_back({"DNS server", false, false, nullptr,
                     [this, blank] {
                       auto* direct = static_cast<wxRadioButton*>(Servers()->FindWindow(IDC_SEND_DIRECT));
                       direct->SetValue(true);
                       wxCommandEvent click(wxEVT_RADIOBUTTON, IDC_SEND_DIRECT);
                       click.SetEventObject(direct);
                       direct->GetEventHandler()->ProcessEvent(click);
                       ServerEdit(kFieldDnsServer)->SetValue(blank);
                     },
                     ListPageKind::kMailServers, "Please enter the address of an nameserver (DNS).", false});
    cases.push_back({"reply's From", true, false,
                     [blank](CMailingList& list) {
                       CRule rule;
                       ASSERT_TRUE(LoadAutoReplyRule(list, rule));
                       rule.GetReplyMessage().SetFrom(blank);
                       ASSERT_TRUE(SaveAutoReplySettings(rule, list));
                     },
                     nullptr, ListPageKind::kResponse, "Please edit the reply message.", true});
    cases.push_back({"opt-in reply's Subject", false, false,
                     [blank](CMailingList& list) {
                       CRule add;
                       CRule finalize;
                       ASSERT_TRUE(LoadAddLeadSettings(list, add, finalize));
                       finalize.SetReply(1);
                       finalize.GetReplyMessage().Parse("From: desk@example.com\nSubject: x\n\nWelcome.\n");
                       finalize.GetReplyMessage().SetSubject(blank);
                       ASSERT_TRUE(SaveAddLeadSettings(add, finalize, list));
                     },
                     nullptr, ListPageKind::kOptIn, "Please edit the reply message.", true});
    cases.push_back({"opt-out reply's From", false, false,
                     [blank](CMailingList& list) {
                       CRule removal;
                       ASSERT_TRUE(LoadLeadRemovalRule(list, removal));
                       removal.SetReply(1);
                       removal.GetReplyMessage().Parse("From: desk@example.com\nSubject: Bye\n\nGone.\n");
                       removal.GetReplyMessage().SetFrom(blank);
                       ASSERT_TRUE(SaveLeadRemovalRule(removal, list));
                     },
                     nullptr, ListPageKind::kOptOut, "Please edit the reply message.", true});
  }

  bool pictured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sheet_test::SetMailServers();
    CMailingList list = NewList(c.isNew ? "" : "Orders " + c.name, c.simple);
    if (c.beforeOpening) c.beforeOpening(list);
    const std::string nameBefore = list.GetName();
    Open(list, c.isNew);
    if (c.onScreen) c.onScreen();
    EXPECT_EQ(ClickRefusedOk(c.editorOpens), c.message);
    ExpectUsable(c.name);
    EXPECT_EQ(sheet_->GetActiveIndex(), static_cast<int>(IndexOf(c.page)));
    if (!pictured && c.page == ListPageKind::kMailServers) {
      gui_test::SaveScreenshot(sheet_, "sheet-after-refused-ok");
      pictured = true;
    }
    // Still the user's: Cancel ends it, and nothing was stored.
    gui_test::ClickOn(Button(wxID_CANCEL));
    EXPECT_TRUE(gui_test::WaitFor([&] { return !sheet_->IsShown(); }, 5000));
    EXPECT_EQ(sheet_->GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(list.GetName(), nameBefore);
    EXPECT_EQ(ReadStringSetting("MailServers", "InAddress", ""), "pop.example.org");
    sheet_->Destroy();
    sheet_ = nullptr;
    gui_test::Pump(20);
  }
}

// The refused field is put right as the user would, by typing into it, and OK goes through.
TEST_F(SheetOkTest, AfterARefusalTheFieldIsMendedByTypingAndOkCloses) {
  CMailingList list = NewList("Orders");
  Open(list, false);
  ServerEdit(kFieldPop3Login)->SetValue(" ");
  EXPECT_EQ(ClickRefusedOk(false), "Please enter the account name (user name).");
  ExpectUsable("account name");
  wxTextCtrl* login = ServerEdit(kFieldPop3Login);
  EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == login; }, 5000));
  gui_test::Type("mailbox7");  // the refused text is selected: typing replaces it
  EXPECT_EQ(login->GetValue(), "mailbox7");
  gui_test::ClickOn(Button(wxID_OK));
  EXPECT_TRUE(gui_test::WaitFor([&] { return !sheet_->IsShown(); }, 5000));
  EXPECT_EQ(sheet_->GetReturnCode(), wxID_OK);
  EXPECT_EQ(ReadStringSetting("MailServers", "InLogin", ""), "mailbox7");
  EXPECT_EQ(list.GetPop3Login(), "mailbox7");
}

// A name that is no server is refused at OK with a message, like an empty one.
TEST_F(SheetOkTest, AServerNameThatIsNoHostIsRefused) {
  CMailingList list = NewList("Orders");
  Open(list, false);
  ServerEdit(kFieldPop3Server)->SetValue("my mail server!!");
  EXPECT_EQ(ClickRefusedOk(false),
            "The incoming mail server (POP3) must be a host name, such as pop.example.com, or an IP address.");
  ExpectUsable("POP3 server");
  EXPECT_EQ(sheet_->GetActivePage(), Servers());
  ServerEdit(kFieldPop3Server)->SetValue(" pop2.example.org ");
  gui_test::ClickOn(Button(wxID_OK));
  EXPECT_TRUE(gui_test::WaitFor([&] { return !sheet_->IsShown(); }, 5000));
  EXPECT_EQ(ReadStringSetting("MailServers", "InAddress", ""), "pop2.example.org");  // stored without the blanks
  EXPECT_EQ(list.GetPop3Server(), "pop2.example.org");
}

// Going from tab to tab never runs a check with messages: a new autoresponder without a
// name leaves General, and a Response page whose reply has no From is left too. OK then
// brings the first refusing page forward with its message.
TEST_F(SheetOkTest, TabsChangeWithoutChecksAndOkChecks) {
  CMailingList list = NewList("");
  {
    CRule rule;
    ASSERT_TRUE(LoadAutoReplyRule(list, rule));
    rule.GetReplyMessage().SetFrom("");
    ASSERT_TRUE(SaveAutoReplySettings(rule, list));
  }
  Open(list, true);
  ASSERT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kGeneral));
  // The fall-back hook fails the test on any box or editor these clicks would bring.
  for (ListPageKind kind : {ListPageKind::kMailServers, ListPageKind::kResponse, ListPageKind::kAdvanced,
                            ListPageKind::kGeneral, ListPageKind::kResponse}) {
    ASSERT_TRUE(gui_test::ClickTab(sheet_->GetBook(), IndexOf(kind)));
    EXPECT_TRUE(gui_test::WaitFor([&] { return sheet_->GetActiveIndex() == static_cast<int>(IndexOf(kind)); }, 5000))
        << static_cast<int>(kind);
  }
  EXPECT_EQ(ClickRefusedOk(false), "The autoresponder name cannot be empty. Please enter a name.");
  EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kGeneral));
  ExpectUsable("name");
  static_cast<CListGeneralProp*>(sheet_->FindPage(ListPageKind::kGeneral))->GetNameEdit()->SetValue("Prices");
  EXPECT_EQ(ClickRefusedOk(true), "Please edit the reply message.");
  EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kResponse));
  ExpectUsable("reply");
  EXPECT_EQ(list.GetName(), "");
}

// A stored name that another autoresponder has, General untouched: OK closes the sheet,
// and no page saves, the prospects page with its staged addition included.
TEST_F(SheetOkTest, WhenTheSilentChecksFailNoPageSavesTheProspectsIncluded) {
  NewList("Twin");
  CMailingList list = NewList("Twin");
  Open(list, false);
  ASSERT_TRUE(gui_test::ClickTab(sheet_->GetBook(), IndexOf(ListPageKind::kProspects)));
  auto* prospects = static_cast<CListMembersProp*>(sheet_->FindPage(ListPageKind::kProspects));
  ASSERT_TRUE(gui_test::WaitFor([&] { return sheet_->GetActivePage() == prospects; }, 5000));
  // The prospect is added as the user adds one: "Add...", a click into the prompt, typing
  // over it, OK.
  wxTEST_DIALOG(gui_test::ClickOn(prospects->FindWindow(IDC_MEMBERS_ADD)),
                gui_test::ExpectModal<CListMemberDialog>([](CListMemberDialog& dialog) {
                  dialog.Show();
                  gui_test::BringToFront(&dialog);
                  gui_test::ClickOn(dialog.GetEmailEdit());
                  EXPECT_TRUE(gui_test::WaitFor(
                      [&] { return dialog.GetEmailEdit()->GetStringSelection() == dialog.GetEmailEdit()->GetValue(); },
                      5000));
                  gui_test::Type("eve@example.com");
                  gui_test::ClickOn(dialog.FindWindow(wxID_OK));
                  EXPECT_TRUE(gui_test::WaitFor([&] { return !dialog.IsShown(); }, 5000));
                  return dialog.GetReturnCode();
                }));
  ASSERT_EQ(prospects->GetWorkTable().GetCount(), 1);
  EXPECT_EQ(prospects->GetWorkTable().GetAt(0).GetEmail(), "eve@example.com");
  ASSERT_TRUE(prospects->IsModified());
  gui_test::ClickOn(Button(wxID_OK));
  EXPECT_TRUE(gui_test::WaitFor([&] { return !sheet_->IsShown(); }, 5000));
  EXPECT_EQ(sheet_->GetReturnCode(), wxID_OK);
  EXPECT_EQ(sheet_->GetActivePage(), sheet_->FindPage(ListPageKind::kGeneral));
  EXPECT_EQ(list.GetMembers()->FindByEmail("eve@example.com"), -1);
  EXPECT_EQ(prospects->GetWorkTable().GetCount(), 0);
  EXPECT_FALSE(prospects->IsChangeLockHeld());
}

}  // namespace
