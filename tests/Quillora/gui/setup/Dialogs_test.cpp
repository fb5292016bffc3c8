// The small set-up dialogs under a real X server: the string list (preselection, OK only
// with one selection, Cancel), bounce bits, the sorted autoresponder choice, the test
// mailing's prospect checks, and the repair question whose box holds even after No.
#include <filesystem>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/setup/AskRepairDialog.h"
#include "Quillora/gui/setup/BounceHandlingDialog.h"
#include "Quillora/gui/setup/SelectListDialog.h"
#include "Quillora/gui/setup/StringListDialog.h"
#include "Quillora/gui/setup/TestRecipient.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/editor/AddressHistoryCheck.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

namespace fs = std::filesystem;

// Starts before the first item and follows GetNextItem until it returns -1, so the indexes come in
// ascending order and the result is empty when nothing is selected.
std::vector<long> Selected(const wxListCtrl* list) {
  std::vector<long> items;
  for (long item = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
       item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    items.push_back(item);
  return items;
}

TEST(StringListDialog, PreselectionOKAndCancel) {
  // Deliberately unsorted: sorted, "Second follow-up" moves from index 0 to row 1, so a mix-up of
  // row and index shows.
  const std::vector<std::string> texts{"Second follow-up", "First follow-up", "Third follow-up"};
  {
    // Sorted, the preselected text is found wherever sorting put it.
    CStringListDialog dialog(nullptr, texts, "Next Follow-Up Message", true, 0);
    // Shown without a modal loop, so the test goes on running and can inspect the open dialog.
    dialog.Show();
    gui_test::Pump(50);
    EXPECT_EQ(dialog.GetTitle(), "Next Follow-Up Message");
    wxListCtrl* list = dialog.GetList();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0), "First follow-up");
    ASSERT_EQ(Selected(list).size(), 1u);
    EXPECT_EQ(list->GetItemText(Selected(list)[0]), "Second follow-up");
    EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
    // Two pixels of slack are allowed between the column and the list's inner width.
    EXPECT_GE(list->GetColumnWidth(0), list->GetClientSize().x - 2) << "the column fills the list";
    gui_test::SaveScreenshot(&dialog, "string_list");
    dialog.PressOK();
    // The result is the index in the caller's vector, not the row: row 1 is selected, yet the text
    // there is the caller's item 0.
    EXPECT_EQ(dialog.GetResult(), 0);
  }
  {
    // A preselection of -1 selects nothing, and OK stays disabled until an item is chosen.
    // Unsorted, the row and the caller's index are the same, so row 2 gives 2.
    CStringListDialog dialog(nullptr, texts, "Browse", false, -1);
    dialog.Show();
    gui_test::Pump(20);
    EXPECT_TRUE(Selected(dialog.GetList()).empty());
    EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
    dialog.GetList()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    gui_test::Pump(20);
    EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
    dialog.PressOK();
    EXPECT_EQ(dialog.GetResult(), 2);
  }
  // Through the wrapper: OK with a selection, and Cancel whatever was selected.
  int index = 99;
  bool chosen = false;
  wxTEST_DIALOG(chosen = ChooseStringFromList(nullptr, "Browse", texts, false, 1, index),
                gui_test::ExpectModal<CStringListDialog>([](CStringListDialog& dialog) {
                  // The hook's return value replaces the modal loop, so returning wxID_OK alone
                  // would not run the dialog's own OK step; it is called here first.
                  dialog.PressOK();
                  return wxID_OK;
                }));
  EXPECT_TRUE(chosen);
  EXPECT_EQ(index, 1);
  wxTEST_DIALOG(chosen = ChooseStringFromList(nullptr, "Browse", texts, false, 1, index),
                gui_test::ExpectModal<CStringListDialog>([](CStringListDialog&) { return wxID_CANCEL; }));
  EXPECT_FALSE(chosen);
  // Item 1 was preselected, but Cancel must not let it through: the index becomes -1.
  EXPECT_EQ(index, -1);
}

TEST(BounceHandlingDialog, TheBitsAreTheThreeBoxes) {
  CBounceHandlingDialog dialog(nullptr);
  // 5 is 1 + 4, which ticks "cannot deliver" (1) and "temporary" (4) and leaves "blocked" (2)
  // clear.
  dialog.SetBits(5);
  dialog.Show();
  gui_test::Pump(20);
  const auto ticked = [&](int id) { return static_cast<wxCheckBox*>(dialog.FindWindow(id))->GetValue(); };
  EXPECT_TRUE(ticked(IDC_BOUNCE_CANNOT_DELIVER));
  EXPECT_FALSE(ticked(IDC_BOUNCE_BLOCKED));
  EXPECT_TRUE(ticked(IDC_BOUNCE_TEMPORARY));
  gui_test::SaveScreenshot(&dialog, "bounce_handling");
  static_cast<wxCheckBox*>(dialog.FindWindow(IDC_BOUNCE_CANNOT_DELIVER))->SetValue(false);
  static_cast<wxCheckBox*>(dialog.FindWindow(IDC_BOUNCE_BLOCKED))->SetValue(true);
  // GetBits reports what was last transferred, so the boxes are read back first. Clearing 1 and
  // adding 2 turns 5 into 6.
  dialog.TransferDataFromWindow();
  EXPECT_EQ(dialog.GetBits(), 6);
}

// The messages waiting in the autoresponder's incoming folder.
size_t QueuedFiles(CMailingList& list) {
  const fs::path inbox = GetInboxFolder(list);
  size_t files = 0;
  // Iterating over a folder that does not exist would throw, so a mailbox not made yet counts as
  // empty. Subfolders are searched, but only regular files count.
  if (fs::exists(inbox))
    for (const auto& entry : fs::recursive_directory_iterator(inbox)) files += entry.is_regular_file() ? 1 : 0;
  return files;
}

// The lists come from GetMailingLists, which the tests share, so records added by one test can
// still be there in the next. Checks must allow for foreign records.
class ListsTest : public ::testing::Test {
 protected:
  int AddList(const std::string& name) {
    CMailingLists& lists = GetMailingLists();
    const int index = lists.Add();
    lists.GetAt(index).SetName(name);
    return index;
  }
};

TEST_F(ListsTest, TheChoiceIsSortedAndStartsAtTheFirstName) {
  // Added in the order C, A, B, so a dialog that kept the order of the records would fail the
  // check on the names.
  const int c = AddList("Choice C");
  const int a = AddList("Choice A");
  const int b = AddList("Choice B");
  // Its name would sort before "Choice A", so it would come first among the names below if deleted
  // records were offered.
  const int gone = AddList("Choice 0 deleted");
  GetMailingLists().GetAt(gone).Delete();
  {
    CSelectListDialog dialog(GetMailingLists(), -1, nullptr);
    dialog.Show();
    gui_test::Pump(20);
    std::vector<std::string> names;
    for (unsigned i = 0; i < dialog.GetChoice()->GetCount(); ++i) {
      const std::string name = ToUtf8(dialog.GetChoice()->GetString(i));
      // Records left by other tests are filtered out by the prefix; only this test's names are
      // compared.
      if (name.rfind("Choice ", 0) == 0) names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Choice A", "Choice B", "Choice C"}));
    gui_test::SaveScreenshot(&dialog, "select_list");
    // Other tests' autoresponders may sort before: the first item is selected, whatever it is.
    EXPECT_EQ(dialog.GetChoice()->GetSelection(), 0);
    dialog.GetChoice()->SetStringSelection("Choice A");
    dialog.TransferDataFromWindow();
    // The dialog answers with the record's index in the lists, not its position in the sorted
    // choice: "Choice A" sorts first here but was added second.
    EXPECT_EQ(dialog.GetSelectedRecord(), a);
  }
  // The preselection is also given as a record index. This dialog is never shown, so the
  // constructor alone must have filled and set the choice.
  CSelectListDialog preselected(GetMailingLists(), b, nullptr);
  EXPECT_EQ(preselected.GetChoice()->GetStringSelection(), "Choice B");
  preselected.TransferDataFromWindow();
  EXPECT_EQ(preselected.GetSelectedRecord(), b);
  (void)c;
}

TEST_F(ListsTest, TestMessagesGoOnlyToProspectsAndToInactiveOnesOnYes) {
  const int index = AddList("Tests");
  CMailingList list = GetMailingLists().GetAt(index);
  list.Initialize();
  {
    // The members pointer lives only inside this block and is gone before the test messages are
    // sent.
    auto members = list.GetMembers();
    members->Add("active@example.org", "Ann Active");
    const int inactive = members->Add("resting@example.org", "Rita Resting");
    members->GetAt(inactive).SetInactive(true);
  }
  const auto queued = [&] { return QueuedFiles(list); };
  CMessage message;
  message.Parse("From: shop@example.com\r\nSubject: Test\r\n\r\nHello $(To-First-Name).\r\n");

  // Asking: OK keeps the address and the choice; Cancel keeps nothing.
  CTestRecipient recipient;
  bool asked = false;
  // Both fields are filled in before Cancel, so the check that the address stayed empty shows that
  // typed values are dropped.
  wxTEST_DIALOG(asked = recipient.Ask(nullptr), gui_test::ExpectModal<CTestRecipientDialog>([](CTestRecipientDialog& d) {
                  d.GetAddressEdit()->SetValue("someone@example.org");
                  d.GetSendNowBox()->SetValue(true);
                  return wxID_CANCEL;
                }));
  EXPECT_FALSE(asked);
  EXPECT_EQ(recipient.GetAddress(), "");
  wxTEST_DIALOG(asked = recipient.Ask(nullptr), gui_test::ExpectModal<CTestRecipientDialog>([](CTestRecipientDialog& d) {
                  gui_test::SaveScreenshot(&d, "test_recipient");
                  d.GetAddressEdit()->SetValue("nobody@example.org");
                  return wxID_OK;
                }));
  EXPECT_TRUE(asked);
  EXPECT_EQ(recipient.GetAddress(), "nobody@example.org");

  struct Case {
    const char* address;
    int answer;  // of the box, 0: no box
    const char* box;
    bool sent;
  };
  // The rows cover an unknown address, an inactive prospect refused and then accepted, and an
  // active prospect, who needs no box at all.
  const Case cases[] = {
      {"nobody@example.org", wxID_OK, "The email address is not in the prospects database (\"Tests\").", false},
      {"", wxID_OK, "The email address is not in the prospects database (\"Tests\").", false},
      {"resting@example.org", wxID_NO, "The prospect record is not active (\"Tests\"). Do you want to send anyway?", false},
      {"resting@example.org", wxID_YES, "The prospect record is not active (\"Tests\"). Do you want to send anyway?", true},
      {"active@example.org", 0, "", true},
  };
  for (const Case& c : cases) {
    recipient.Set(c.address, false);
    // Accepted cases leave their file in the mailbox, so each row compares with the count just
    // before it: the last row starts with one file and must end with two.
    const size_t before = queued();
    bool sent = false;
    if (c.answer != 0) {
      wxTEST_DIALOG(sent = recipient.SendTestMessage(list, message),
                    gui_test::ExpectMessageBox(c.answer, [&](wxMessageDialog& box) { EXPECT_EQ(box.GetMessage(), c.box); }));
    } else {
      // No box is expected here, so none is provided for; one that appeared would not be answered
      // by this test.
      sent = recipient.SendTestMessage(list, message);
    }
    EXPECT_EQ(sent, c.sent) << c.address;
    EXPECT_EQ(queued(), before + (c.sent ? 1 : 0)) << c.address;
  }

  // Without "send immediately" no pass is asked for; with it, a send-only pass.
  WriteIntSetting(0, "Service", "SendOnce");
  // Uses the active prospect with the choice off: the request must leave the setting at 0. The
  // same call with the choice on turns it into 1.
  recipient.Set("active@example.org", false);
  recipient.RequestImmediateSend();
  EXPECT_EQ(ReadIntSetting("Service", "SendOnce", 0), 0);
  recipient.Set("active@example.org", true);
  recipient.RequestImmediateSend();
  EXPECT_EQ(ReadIntSetting("Service", "SendOnce", 0), 1);
}

// A test message waits in the autoresponder's mailbox for a pass to hand it to that
// autoresponder; one that no pass serves now would have the mailbox's other
// autoresponders answer the program's own address. Nothing is queued for such an
// autoresponder, and the box says why.
TEST_F(ListsTest, NoTestMessageIsQueuedForAnAutoresponderThatNoPassServes) {
  struct Case {
    const char* state;
    // A plain function pointer is enough, because the lambdas capture nothing and change only the
    // list they are given.
    void (*make)(CMailingList&);
    const char* box;  // "" when the message is queued
  };
  const Case cases[] = {
      {"unsaved", [](CMailingList& list) { list.SetComplete(false); }, kTestListNotSaved},
      {"disabled", [](CMailingList& list) { list.SetEnabled(false); },
       "The autoresponder \"Waiting\" is disabled, so it cannot send test messages.\n\nEnable it and save it first."},
      {"outside its send window",
       [](CMailingList& list) {
         // With the window switched on and no day allowed, the list is outside its window whenever
         // the test runs, so the result does not depend on the clock.
         list.SetSendWindow(true);
         list.SetSendWindowDays(0);  // no day of the week
       },
       "The autoresponder \"Waiting\" is outside its send window now, so it cannot send test messages until the "
       "window opens."},
      {"served", [](CMailingList&) {}, ""},
  };
  CMessage message;
  message.Parse("From: shop@example.com\r\nSubject: Test\r\n\r\nHello.\r\n");
  for (const Case& c : cases) {
    // Each row gets a fresh list, so one state cannot leak into the next. The name must be
    // "Waiting", since the expected texts quote it.
    CMailingList list = GetMailingLists().GetAt(AddList("Waiting"));
    list.Initialize();
    // The recipient is an active prospect, so the state of the list is the only thing left that
    // can stop the message.
    list.GetMembers()->Add("active@example.org", "Ann Active");
    // Applied last, after Initialize and the new member, so that neither can undo the state under
    // test.
    c.make(list);
    const auto queued = [&] { return QueuedFiles(list); };
    const size_t before = queued();
    CTestRecipient recipient;
    recipient.Set("active@example.org", false);
    bool sent = false;
    bool canSend = false;
    if (*c.box != '\0') {
      wxTEST_DIALOG(canSend = recipient.CanSendFrom(nullptr, list),
                    gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { EXPECT_EQ(box.GetMessage(), c.box); }));
      // SendTestMessage makes the check itself and shows the same box again; it does not rely on
      // the caller having asked CanSendFrom first.
      wxTEST_DIALOG(sent = recipient.SendTestMessage(list, message),
                    gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { EXPECT_EQ(box.GetMessage(), c.box); }));
    } else {
      canSend = recipient.CanSendFrom(nullptr, list);
      sent = recipient.SendTestMessage(list, message);
    }
    const bool served = *c.box == '\0';
    EXPECT_EQ(canSend, served) << c.state;
    EXPECT_EQ(sent, served) << c.state;
    // A refused message must leave the mailbox exactly as it was; the served list gains one file,
    // which shows that the check does not simply refuse everything.
    EXPECT_EQ(queued(), before + (served ? 1 : 0)) << c.state;
    list.Delete();
  }
}

// The test mailing's box completes from the program's address history, and what the user
// leaves in it joins the history.
TEST(TestRecipientDialog, TheAddressBoxHasTheProgramsHistory) {
  CTestRecipientDialog dialog(nullptr, "", false);
  dialog.Show();
  editor_test::ExpectAddressBoxWithHistory(dialog.GetAddressEdit(), dialog.GetSendNowBox());
  // Read while the dialog is still open, with no OK pressed: this is the address the helper left
  // in the box.
  EXPECT_EQ(dialog.GetAddress(), "dave@example.org");
}

// What the user types as the dialog opens lands in the address box, and the text asks
// for an address of the prospects database.
TEST(TestRecipientDialog, OpensReadyForTheAddressToBeTyped) {
  CTestRecipientDialog dialog(nullptr, "", true);
  dialog.Show();
  // The X server hands over the focus asynchronously, so the test waits for it instead of checking
  // once after Show.
  EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == dialog.GetAddressEdit(); }))
      << "the focus is on " << (wxWindow::FindFocus() != nullptr ? wxWindow::FindFocus()->GetLabel() : "nothing");
  bool introFound = false;
  for (wxWindow* child : dialog.GetChildren()) {
    // The dialog's children include the edit, the check box and the buttons; only static texts can
    // hold the introduction.
    if (dynamic_cast<wxStaticText*>(child) == nullptr) continue;
    // The label is wrapped: its line ends are spaces in the text the user reads.
    wxString text = child->GetLabel();
    text.Replace("\n", " ");
    if (!text.StartsWith("Type in")) continue;
    introFound = true;
    EXPECT_EQ(ToUtf8(text),
              "Type in the email address of the prospect you want to send the test message(s) to. To be able to test "
              "the custom fields you need to use an address that is in the prospects database.");
  }
  // Without this flag the loop would pass silently if no text began with "Type in".
  EXPECT_TRUE(introFound);
  gui_test::SaveScreenshot(&dialog, "test_recipient_opened");
}

TEST(AskRepairDialog, TheAlwaysBoxHoldsAfterNoAndThenNothingIsAsked) {
  // Starts from a known value, because with RepairAlways set DecideRepairAtStartUp would return
  // without a question and the dialog expected below would never open.
  WriteIntSetting(0, "Execution", "RepairAlways");
  {
    CAskRepairDialog dialog(nullptr);
    dialog.Show();
    gui_test::Pump(20);
    gui_test::SaveScreenshot(&dialog, "ask_repair");
  }
  // Starts as true, so the false checked below must come from the answer No.
  bool repair = true;
  wxTEST_DIALOG(repair = DecideRepairAtStartUp(nullptr),
                gui_test::ExpectModal<CAskRepairDialog>([](CAskRepairDialog&) { return wxID_NO; }));
  EXPECT_FALSE(repair);
  // Answering No without ticking the box must not change the setting.
  EXPECT_EQ(ReadIntSetting("Execution", "RepairAlways", 0), 0);

  int answer = 0;
  wxTEST_DIALOG(answer = CAskRepairDialog(nullptr).ShowModal(),
                gui_test::ExpectModal<CAskRepairDialog>([](CAskRepairDialog& dialog) {
                  dialog.GetAlwaysBox()->SetValue(true);
                  // SetValue sends no event, so the click is made by hand; SetInt(1) marks it as a
                  // tick. The dialog saves the setting in response to this event, before any
                  // answer is given.
                  wxCommandEvent click(wxEVT_CHECKBOX, IDC_REPAIR_ALWAYS);
                  click.SetEventObject(dialog.GetAlwaysBox());
                  click.SetInt(1);
                  dialog.GetAlwaysBox()->GetEventHandler()->ProcessEvent(click);
                  return wxID_NO;
                }));
  EXPECT_EQ(answer, IDC_NO);
  EXPECT_EQ(ReadIntSetting("Execution", "RepairAlways", 0), 1) << "written at the click, kept after No";
  // The next unclean start repairs without a question (the fall-back hook would fail it).
  EXPECT_TRUE(DecideRepairAtStartUp(nullptr));
  // The setting silences only the decision at start-up: a dialog opened directly still asks and
  // returns its answer, even with RepairAlways at 1.
  wxTEST_DIALOG(answer = CAskRepairDialog(nullptr).ShowModal(),
                gui_test::ExpectModal<CAskRepairDialog>([](CAskRepairDialog&) { return wxID_YES; }));
  EXPECT_EQ(answer, IDC_YES);
  // The setting outlives this test, so it is put back to 0 for those that run later.
  WriteIntSetting(0, "Execution", "RepairAlways");
}

}  // namespace
