// The target autoresponders box over an autoresponder table of its own: entries, checks
// from the recipient, the GUIDs OK gives back, and OK with nothing checked.
#include "Quillora/gui/editdialogs/RecipientMailingListsDlg.h"

#include <gtest/gtest.h>

#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/editdialogs/TargetTestSupport.h"
#include "tests/Quillora/store/StoreTestSupport.h"

namespace {

using Recipient = CMimeMessageComposer::RecipientMailingLists;
using Guids = std::vector<std::string>;

class RecipientMailingListsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallMessageDialogs(); }
  void TearDown() override { UninstallMessageDialogs(); }

  std::string Add(const std::string& name, const std::string& login, bool shared) {
    return AddTargetAutoresponder(lists_, name, login, shared);
  }

  // What the list shows: "text" with a "[x] " in front of checked entries.
  static std::vector<std::string> Shown(const CRecipientMailingListsDlg& dialog) {
    std::vector<std::string> shown;
    CListCtrlEx* list = dialog.GetList();
    for (long i = 0; i < list->GetItemCount(); ++i)
      shown.push_back((list->IsItemChecked(i) ? "[x] " : "") + list->GetItemText(i).ToStdString());
    return shown;
  }

  // Runs the dialog modally; work checks what it shows, changes the checks and answers
  // the button to press. Answers the dialog's GUIDs after OK, or {"cancelled"}.
  Guids Run(const Recipient& recipient, const std::function<void(CRecipientMailingListsDlg&)>& work) {
    CRecipientMailingListsDlg dialog(recipient, lists_, nullptr);
    int result = 0;
    wxTEST_DIALOG(result = dialog.ShowModal(),
                  gui_test::ExpectModal<CRecipientMailingListsDlg>([&](CRecipientMailingListsDlg& shown) {
                    work(shown);
                    gui_test::Click(shown.FindWindow(wxID_OK));
                    return shown.GetReturnCode();
                  }));
    if (result != wxID_OK) return {"cancelled"};
    EXPECT_EQ(dialog.GetRecipient().IsInboxTest(), recipient.IsInboxTest());
    EXPECT_EQ(dialog.GetRecipient().GetListCount(), dialog.GetGuids().size());
    return dialog.GetGuids();
  }

  CTestFolder folder_;
  CMailingLists lists_{folder_ / "LISTS.CST", false};
};

TEST_F(RecipientMailingListsDlgTest, ChecksFollowTheRecipientAndOKGivesListOrder) {
  const std::string alpha = Add("Alpha", "alpha", false);
  const std::string gone = Add("Gone", "gone", false);
  const std::string beta = Add("Beta", "beta", false);
  const std::string gamma = Add("Gamma", "gamma", false);
  lists_.GetAt(1).CSSRecord::Delete();

  // A deleted autoresponder's GUID checks nothing and is gone after OK; the order is
  // the list's, not the recipient's.
  const Guids guids = Run(Recipient({gamma, gone, alpha}, false), [&](CRecipientMailingListsDlg& shown) {
    EXPECT_EQ(Shown(shown), (std::vector<std::string>{"[x] Alpha", "Beta", "[x] Gamma"}));
    EXPECT_EQ(shown.GetList()->GetItemData(2), 3u);  // the table row
  });
  EXPECT_EQ(guids, (Guids{alpha, gamma}));

  // Checking and unchecking as the user does.
  EXPECT_EQ(Run(Recipient({alpha}, false),
                [&](CRecipientMailingListsDlg& shown) {
                  shown.GetList()->CheckItem(0, false);
                  shown.GetList()->CheckItem(1, true);
                }),
            Guids{beta});
}

TEST_F(RecipientMailingListsDlgTest, TheInboxFormGroupsSharedMailboxes) {
  const std::string first = Add("First", "sales", true);
  const std::string own = Add("Own", "own", false);
  const std::string second = Add("Second", "Sales", true);
  // "own@... - {guid}" sorts before "sales@...".
  const Guids guids = Run(Recipient({second, own}, true), [&](CRecipientMailingListsDlg& shown) {
    EXPECT_EQ(Shown(shown), (std::vector<std::string>{"[x] Own", "First + Second"}));
    shown.GetList()->CheckItem(1, true);
  });
  // The shared entry stands for its first autoresponder only: one message into the mailbox.
  EXPECT_EQ(guids, (Guids{own, first}));
}

TEST_F(RecipientMailingListsDlgTest, OKWithNothingCheckedAsksAndStaysOpen) {
  Add("Alpha", "alpha", false);
  CRecipientMailingListsDlg dialog(Recipient({"{deleted}"}, false), lists_, nullptr);
  dialog.Show();
  std::string text;
  wxTEST_DIALOG(gui_test::Click(dialog.FindWindow(wxID_OK)),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                  text = box.GetMessage().ToStdString();
                  EXPECT_EQ(box.GetMessageDialogStyle() & wxICON_ERROR, wxICON_ERROR);
                }));
  EXPECT_EQ(text, kSelectAtLeastOneItem);
  EXPECT_TRUE(dialog.IsShown());
  EXPECT_NE(dialog.GetReturnCode(), wxID_OK);

  // With no autoresponder at all the list is empty and OK always asks.
  CTestFolder emptyFolder;
  CMailingLists none(emptyFolder / "LISTS.CST", false);
  auto* empty = new CRecipientMailingListsDlg(Recipient({}, false), none, nullptr);
  empty->Show();
  EXPECT_EQ(empty->GetList()->GetItemCount(), 0);
  wxTEST_DIALOG(gui_test::Click(empty->FindWindow(wxID_OK)), gui_test::ExpectMessageBox(wxID_OK, {}));
  EXPECT_TRUE(empty->IsShown());
  gui_test::SaveScreenshot(empty, "message-target-empty");
  empty->Destroy();
  gui_test::Pump(20);
}

TEST_F(RecipientMailingListsDlgTest, Screenshot) {
  Add("Newsletter", "news", true);
  Add("Product announcements for existing customers", "News", true);
  const std::string support = Add("Support", "support", false);
  auto* dialog = new CRecipientMailingListsDlg(Recipient({support}, true), lists_, nullptr);
  dialog->Show();
  gui_test::SaveScreenshot(dialog, "message-target");
  dialog->Destroy();
  gui_test::Pump(20);
}

}  // namespace
