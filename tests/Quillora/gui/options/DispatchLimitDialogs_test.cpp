// The sending-limit dialogs over a checker in memory: the list's rows and buttons, Add,
// Edit and Delete (by button and by key), what the single dialog stores, and a stored
// period that is none of the four.
#include "Quillora/gui/options/DispatchLimitDialogs.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

using SendDaemon::CDispatchCheck;
using SendDaemon::CDispatchChecker;

// The texts of the three columns in order: server, limit and period, as the user sees them rather
// than as the checker stores them.
std::vector<std::string> Row(wxListCtrl* list, long row) {
  std::vector<std::string> texts;
  for (int column = 0; column < 3; ++column) texts.push_back(list->GetItemText(row, column).ToStdString());
  return texts;
}

void Select(wxListCtrl* list, long row) {
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  // Lets the list's selection events be handled, so that the buttons have followed before the
  // caller looks at them.
  gui_test::Pump(20);
}

// Answers the single dialog as a user would: types what is given (nothing when null) and
// presses OK.
gui_test::ExpectModal<CDispatchCheckEditDialog> TypeAndOk(const char* server, const char* limit, const char* period) {
  // The values are captured by copy because the hook runs after this function has returned. Only
  // the pointers are copied, so the texts must live until the dialog has been answered; the
  // callers pass literals.
  return gui_test::ExpectModal<CDispatchCheckEditDialog>([=](CDispatchCheckEditDialog& dialog) {
    // ChangeValue sends no text event, so the dialog has to take the texts from its boxes when OK
    // is pressed.
    if (server) dialog.GetServerEdit()->ChangeValue(server);
    if (limit) dialog.GetLimitEdit()->ChangeValue(limit);
    if (period) dialog.GetPeriodChoice()->SetStringSelection(period);
    // The click runs the dialog's own OK handling, which stores the values; the number returned
    // afterwards only answers the modal call.
    gui_test::Click(dialog.FindWindow(wxID_OK));
    return wxID_OK;
  });
}

TEST(DispatchLimitDialogs, AnEmptyListThenAddWithoutTyping) {
  CDispatchChecker checker;
  // The dialog works directly on this checker, so changes show in it at once, without OK on the
  // list. It is shown without a modal loop, which lets the test call Add itself, and is freed
  // through Destroy.
  auto* dialog = new CDispatchCheckerEditDialog(checker, nullptr);
  dialog->Show();
  wxListCtrl* list = dialog->GetList();
  EXPECT_EQ(list->GetColumnCount(), 3);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_FALSE(dialog->GetEditButton()->IsEnabled());
  EXPECT_FALSE(dialog->GetDeleteButton()->IsEnabled());
  gui_test::SaveScreenshot(dialog, "dispatch_limits_empty");

  wxTEST_DIALOG(dialog->Add(), TypeAndOk(nullptr, nullptr, nullptr));
  ASSERT_EQ(checker.GetCount(), 1);
  // Untouched boxes give a limit of 0 and a period of 1, which the list shows as "hour".
  EXPECT_EQ(checker.GetAt(0), (CDispatchCheck{"", 0, 1}));
  EXPECT_EQ(Row(list, 0), (std::vector<std::string>{"", "0", "hour"}));

  // Cancel in the single dialog adds nothing.
  wxTEST_DIALOG(dialog->Add(), gui_test::ExpectModal<CDispatchCheckEditDialog>([](CDispatchCheckEditDialog&) { return wxID_CANCEL; }));
  EXPECT_EQ(checker.GetCount(), 1);
  EXPECT_EQ(list->GetItemCount(), 1);
  dialog->Destroy();
}

TEST(DispatchLimitDialogs, EditKeepsTheRowsPlaceAndDeleteKeyRemovesAtOnce) {
  CDispatchChecker checker;
  // Periods are stored in hours: 1 is shown as "hour", 24 as "day" and 168, seven times 24, as
  // "week".
  checker.Add({"a.example", 10, 1});
  checker.Add({"b.example", 20, 24});
  checker.Add({"c.example", 30, 168});
  auto* dialog = new CDispatchCheckerEditDialog(checker, nullptr);
  dialog->Show();
  wxListCtrl* list = dialog->GetList();
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(Row(list, 2), (std::vector<std::string>{"c.example", "30", "week"}));

  // Edit works on the selected row, so the selection has to come first.
  Select(list, 1);
  EXPECT_TRUE(dialog->GetEditButton()->IsEnabled());
  // The limit is read leniently: " 2x" becomes 2, with the leading blank skipped and the rest
  // after the digits ignored. "day" is stored as 24.
  wxTEST_DIALOG(dialog->Edit(), TypeAndOk("smtp.example.net", " 2x", "day"));
  EXPECT_EQ(checker.GetAt(1), (CDispatchCheck{"smtp.example.net", 2, 24}));
  EXPECT_EQ(Row(list, 1), (std::vector<std::string>{"smtp.example.net", "2", "day"}));
  gui_test::SaveScreenshot(dialog, "dispatch_limits");

  Select(list, 0);
  // The key event is built by hand and given straight to the list's handler, so the test does not
  // depend on keyboard focus. No message box is expected around it, since the key deletes without
  // asking.
  wxListEvent key(wxEVT_LIST_KEY_DOWN, IDC_LIMITS_LIST);
  key.SetEventObject(list);
  key.m_code = WXK_DELETE;
  list->GetEventHandler()->ProcessEvent(key);
  ASSERT_EQ(checker.GetCount(), 2);
  // The rows below move up: the entry edited at index 1 is now at 0, in the checker and in the
  // list alike.
  EXPECT_EQ(checker.GetAt(0).server, "smtp.example.net");
  EXPECT_EQ(Row(list, 0)[0], "smtp.example.net");
  EXPECT_EQ(Row(list, 1)[0], "c.example");
  EXPECT_FALSE(dialog->GetDeleteButton()->IsEnabled());  // nothing is selected now
  dialog->Destroy();
}

TEST(DispatchLimitDialogs, AnUnknownPeriodIsShownWarnedAboutAndStoredAsMonth) {
  CDispatchChecker checker;
  checker.Add({"odd.example", 5, 5000});
  auto* dialog = new CDispatchCheckerEditDialog(checker, nullptr);
  dialog->Show();
  // A period without a name is shown as its bare number; the stored value stays 5000 until the
  // entry is edited.
  EXPECT_EQ(Row(dialog->GetList(), 0), (std::vector<std::string>{"odd.example", "5", "5000"}));
  Select(dialog->GetList(), 0);
  std::string warning;
  // The expectations are given in the order in which the windows open: first the single dialog,
  // then the warning that comes up while it is being handled.
  wxTEST_DIALOG(dialog->Edit(),
                gui_test::ExpectModal<CDispatchCheckEditDialog>([](CDispatchCheckEditDialog& single) {
                  single.InitDialog();  // what showing it does first
                  EXPECT_EQ(single.GetPeriodChoice()->GetStringSelection(), "month");
                  gui_test::SaveScreenshot(&single, "dispatch_limit");
                  gui_test::Click(single.FindWindow(wxID_OK));
                  return wxID_OK;
                }),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                  warning = box.GetMessage().ToStdString();
                  EXPECT_TRUE(box.GetMessageDialogStyle() & wxICON_EXCLAMATION);
                }));
  EXPECT_EQ(warning, "Unsupported time setting. Resetting to \"month\".");
  // OK replaces 5000 with 5040, the value stored for "month", and leaves server and limit as they
  // were.
  EXPECT_EQ(checker.GetAt(0), (CDispatchCheck{"odd.example", 5, 5040}));
  EXPECT_EQ(Row(dialog->GetList(), 0)[2], "month");
  dialog->Destroy();
}

TEST(DispatchLimitDialogs, TheDaemonsLimitsAreEditedOnACopyAndSavedOnOk) {
  namespace fs = std::filesystem;
  const fs::path root = gui_test::TempRoot() / "outgoing-limits";
  SendDaemon::CSendDaemon daemon;
  ASSERT_TRUE(daemon.Initialize(root.string()));
  ASSERT_TRUE(daemon.SetDispatchChecker([] {
    CDispatchChecker first;
    // One limit is there from the start, so that an unchanged list can be told from an emptied one
    // after Cancel.
    first.Add({"kept.example", 10, 24});
    return first;
  }()));
  // Reads the limits into a plain vector, so that whole lists can be compared, order included.
  const auto limitsOf = [](const SendDaemon::CSendDaemon& owner) {
    CDispatchChecker checker;
    owner.GetDispatchChecker(checker);
    std::vector<CDispatchCheck> checks;
    for (int i = 0; i < checker.GetCount(); ++i) checks.push_back(checker.GetAt(i));
    return checks;
  };
  const std::vector<CDispatchCheck> kept = {{"kept.example", 10, 24}};
  // Added and cancelled: neither the daemon nor its file change.
  bool saved = true;
  // saved starts as true so that the false after Cancel must come from the call. The second
  // expectation answers the single dialog that Add opens inside the first.
  wxTEST_DIALOG(saved = EditDaemonLimits(nullptr, daemon),
                gui_test::ExpectModal<CDispatchCheckerEditDialog>([](CDispatchCheckerEditDialog& list) {
                  list.Add();
                  return wxID_CANCEL;
                }),
                TypeAndOk("dropped.example", "1", "hour"));
  EXPECT_FALSE(saved);
  EXPECT_EQ(limitsOf(daemon), kept);

  // Added and confirmed: saved, and a daemon started afresh reads it back.
  wxTEST_DIALOG(saved = EditDaemonLimits(nullptr, daemon),
                gui_test::ExpectModal<CDispatchCheckerEditDialog>([](CDispatchCheckerEditDialog& list) {
                  list.Add();
                  return wxID_OK;
                }),
                TypeAndOk("relay.example", "100", "week"));
  EXPECT_TRUE(saved);
  // The new limit goes to the end of the list, and "week" is stored as 168.
  const std::vector<CDispatchCheck> both = {{"kept.example", 10, 24}, {"relay.example", 100, 168}};
  EXPECT_EQ(limitsOf(daemon), both);
  {
    // This daemon shares only the folder with the first one, so it can know the two limits only
    // from what was written there.
    SendDaemon::CSendDaemon fresh;
    ASSERT_TRUE(fresh.Initialize(root.string()));
    EXPECT_EQ(limitsOf(fresh), both);
  }

  // A file that cannot be replaced: the box shows the reason the daemon left.
  fs::remove(root / "checker.cfg");
  // A folder that is not empty takes the file's name, which blocks the save without relying on
  // access rights that some accounts override. The file has to be removed first to free the name.
  fs::create_directories(root / "checker.cfg" / "in-the-way");
  std::string shown;
  // OK saves even when nothing was changed in the list, so this is enough to run into the blocked
  // file.
  wxTEST_DIALOG(saved = EditDaemonLimits(nullptr, daemon),
                gui_test::ExpectModal<CDispatchCheckerEditDialog>([](CDispatchCheckerEditDialog&) { return wxID_OK; }),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) {
                  shown = box.GetMessage().ToStdString();
                  EXPECT_TRUE(box.GetMessageDialogStyle() & wxICON_EXCLAMATION);
                }));
  EXPECT_FALSE(saved);
  // Checked apart from the comparison below, which two empty texts would also pass.
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(shown, GetLastErrorText());
  // Clears the folder away so that a later run in the same place can write its file again.
  fs::remove_all(root / "checker.cfg");
}

}  // namespace
