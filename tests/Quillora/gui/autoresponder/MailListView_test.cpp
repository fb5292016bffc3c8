// The list of autoresponders over the real table of the test's data folder; the sheet is
// stood in for by a function that plays the user (the sheet has tests of its own).
#include "Quillora/gui/autoresponder/MailListView.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <set>
#include <stdexcept>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// Checks the list of autoresponders by calling its commands directly and comparing the items on
// screen with the rows in the table. The fixture marks all earlier rows as deleted; a test then
// makes a view in a frame, sets a sheet runner that answers in place of the dialog, and runs a
// command. Item numbers are places on screen and shift with sorting, adding and deleting, while
// row numbers stay fixed, because a deleted row is only marked and keeps its place. Tests
// therefore use GetItemRow to note a row before a command moves the items, and GetCount to
// foretell the row of the next new list.
TEST(MailListViewItems, IconAndDescriptionLine) {
  // The index is 2 if the first flag is false, plus 1 if the second is false: (false, true) gives
  // 2 and (false, false) gives 3.
  EXPECT_EQ(AutoresponderImage(true, true), 0);
  EXPECT_EQ(AutoresponderImage(true, false), 1);
  EXPECT_EQ(AutoresponderImage(false, true), 2);
  EXPECT_EQ(AutoresponderImage(false, false), 3);
  // Each carriage return and each line feed becomes a space of its own, so "\r\n" leaves two
  // spaces and the final "\r" leaves one at the end.
  EXPECT_EQ(OneLineDescription("one\r\ntwo\nthree\r"), "one  two three ");
}

class MailListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMailingLists& lists = GetMailingLists();
    // Delete marks a row without taking it out, so the count and the indexes hold still during the
    // loop.
    for (int row = 0; row < lists.GetCount(); ++row) lists.GetAt(row).Delete();
    frame_ = new wxFrame(nullptr, wxID_ANY, "Main window", wxPoint(0, 0), wxSize(700, 400));
    frame_->Show();
  }
  void TearDown() override {
    // The frame takes its child view along. wxWidgets puts off deleting a top-level window until
    // events are handled, so the pump finishes it before the next test.
    frame_->Destroy();
    gui_test::Pump(20);
  }
  CMailListView* MakeView() {
    view_ = new CMailListView(frame_);
    // The size event makes the frame stretch its only child over the client area, so that the view
    // has its real size before items are measured or pictured.
    frame_->SendSizeEvent();
    gui_test::Pump(20);
    return view_;
  }
  // The sheet as a user who names the autoresponder and ends with the given button.
  void AnswerSheet(int button, const std::string& name = {}) {
    // Captures by value, because the runner is called after this function has returned. An empty
    // name leaves the list's name alone.
    view_->SetSheetRunner([=](CMailingList& list, bool) {
      if (!name.empty()) list.SetName(name);
      return button;
    });
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (long item = 0; item < view_->GetItemCount(); ++item) names.push_back(view_->GetItemText(item).ToStdString());
    return names;
  }

  wxFrame* frame_ = nullptr;
  CMailListView* view_ = nullptr;
};

TEST_F(MailListViewTest, NewItemsGoOnTopAndACancelledOneLeavesNoRow) {
  MakeView();
  EXPECT_EQ(view_->GetItemCount(), 0);
  EXPECT_EQ(view_->GetEmptyText(), "There are no items in this view.\nClick New to create a new autoresponder.");
  gui_test::SaveScreenshot(frame_, "autoresponders_empty");

  AnswerSheet(wxID_OK, "First");
  view_->NewSimpleAutoresponder();
  AnswerSheet(wxID_OK, "Second");
  view_->NewFollowUpAutoresponder();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Second", "First"}));
  // A new item is selected and the selection of the one before is dropped.
  EXPECT_EQ(view_->GetSelectedItems(), std::vector<long>{0});
  CMailingList second = GetMailingLists().GetAt(view_->GetItemRow(0));
  EXPECT_TRUE(second.IsComplete());
  EXPECT_FALSE(second.IsSimple());

  // Also the index of the next row to be added. The cancelled list takes this row and the failing
  // one below takes the next; both stay in the table, marked as deleted.
  const int rowsBefore = GetMailingLists().GetCount();
  AnswerSheet(wxID_CANCEL, "Never");
  view_->NewSimpleAutoresponder();
  ASSERT_EQ(GetMailingLists().GetCount(), rowsBefore + 1);
  EXPECT_TRUE(GetMailingLists().GetAt(rowsBefore).IsDeleted());

  // A sheet that fails leaves no row either, and its error goes on to the caller.
  view_->SetSheetRunner([](CMailingList& list, bool) -> int {
    list.SetName("Half made");
    throw std::runtime_error("sheet failed");
  });
  EXPECT_THROW(view_->NewSimpleAutoresponder(), std::runtime_error);
  CMailingList failed = GetMailingLists().GetAt(rowsBefore + 1);
  EXPECT_TRUE(failed.IsDeleted());
  EXPECT_EQ(failed.GetMembers()->GetCount(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Second", "First"}));

  // A new view lists only the live rows, with nothing selected.
  view_->Destroy();
  MakeView();
  EXPECT_EQ(view_->GetItemCount(), 2);
  EXPECT_TRUE(view_->GetSelectedItems().empty());
  gui_test::SaveScreenshot(frame_, "autoresponders");
}

TEST_F(MailListViewTest, SortingByColumnTurnsTheOrderRound) {
  MakeView();
  for (const char* name : {"beta", "Alpha", "gamma"}) {
    AnswerSheet(wxID_OK, name);
    view_->NewSimpleAutoresponder();
  }
  // Unsorted, the newest comes first, so this is the order of creation reversed.
  EXPECT_EQ(Names(), (std::vector<std::string>{"gamma", "Alpha", "beta"}));
  view_->SortByColumn(0);
  EXPECT_TRUE(view_->IsSortedByName());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));  // bytes: 'A' < 'b'
  // The same column a second time reverses the direction.
  view_->SortByColumn(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
  view_->SortByName(false);  // items keep their order
  EXPECT_FALSE(view_->IsSortedByName());
  EXPECT_EQ(Names(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
}

TEST_F(MailListViewTest, CommandsNeedTheirSelectionAndDeleteAsksFirst) {
  MakeView();
  for (const char* name : {"One", "Two"}) {
    AnswerSheet(wxID_OK, name);
    view_->NewSimpleAutoresponder();
  }
  // Making a list leaves it selected, so the selection is cleared to test the commands without
  // one.
  for (long item : view_->GetSelectedItems()) view_->SetItemState(item, 0, wxLIST_STATE_SELECTED);
  EXPECT_TRUE(view_->IsCommandEnabled(ID_FILE_NEW));
  EXPECT_FALSE(view_->IsCommandEnabled(ID_EDIT_DELETE));
  view_->DeleteSelected();  // nothing selected: no question (the harness fails on one)

  view_->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  view_->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_TRUE(view_->IsCommandEnabled(ID_EDIT_DELETE));
  EXPECT_FALSE(view_->IsCommandEnabled(ID_EDIT_PROPERTIES));
  bool sheetRan = false;
  // With two items selected, editing and cloning must not reach the sheet even when they are
  // called directly, past the disabled command.
  view_->SetSheetRunner([&](CMailingList&, bool) {
    sheetRan = true;
    return static_cast<int>(wxID_OK);
  });
  view_->EditSelected();
  view_->CloneSelected();
  EXPECT_FALSE(sheetRan);

  wxTEST_DIALOG(view_->DeleteSelected(), gui_test::ExpectMessageBox(wxID_NO, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Are you sure you want to delete the selection?");
                }));
  EXPECT_EQ(view_->GetItemCount(), 2);

  // Leaves only item 0 selected, which is "Two" because the newest stands on top. The clone then
  // goes above it: "Two copy", "Two", "One".
  view_->SetItemState(1, 0, wxLIST_STATE_SELECTED);
  const int cloneRow = GetMailingLists().GetCount();
  AnswerSheet(wxID_OK, "Two copy");
  view_->CloneSelected();
  EXPECT_EQ(Names().front(), "Two copy");
  EXPECT_TRUE(GetMailingLists().GetAt(cloneRow).IsComplete());

  view_->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  view_->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // The row is noted before the deletion, since item 2 no longer exists afterwards. Items 0 and 2
  // go and the middle one must survive.
  const int firstRow = view_->GetItemRow(2);
  wxTEST_DIALOG(view_->DeleteSelected(), gui_test::ExpectMessageBox(wxID_YES, {}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Two"}));
  EXPECT_TRUE(GetMailingLists().GetAt(cloneRow).IsDeleted());
  EXPECT_TRUE(GetMailingLists().GetAt(firstRow).IsDeleted());
}

// Sorted by description with all descriptions equal, every removal sorts the list again
// and may move the items still to go: Delete must remove the selected rows and only them.
TEST_F(MailListViewTest, DeleteRemovesTheSelectedRowsWhereverTheSortMovesThem) {
  MakeView();
  // Rows from here on belong to this test; earlier ones may already be marked as deleted and would
  // spoil the comparison at the end.
  const int firstRow = GetMailingLists().GetCount();
  for (int i = 0; i < 40; ++i) {
    AnswerSheet(wxID_OK, "List " + std::to_string(i));
    view_->NewSimpleAutoresponder();
  }
  view_->SortByDescription(true);
  // The list made last is still selected and would otherwise be deleted with the chosen ones.
  view_->DeselectAll();
  std::set<int> chosen;
  // Picks items 1, 4, 7 and so on up to 37, which makes 13 of the 40 and leaves 27. Spreading them
  // out puts items that must stay between those that go.
  for (long item = 1; item < view_->GetItemCount(); item += 3) {
    if (chosen.size() == 13) break;
    // Remembers the row and not the item, as only the row still means the same list after a new
    // sort.
    chosen.insert(view_->GetItemRow(item));
    view_->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  ASSERT_EQ(chosen.size(), 13u);
  wxTEST_DIALOG(view_->DeleteSelected(), gui_test::ExpectMessageBox(wxID_YES, {}));
  EXPECT_EQ(view_->GetItemCount(), 27);
  std::set<int> deleted;
  std::set<int> shown;
  for (int row = firstRow; row < GetMailingLists().GetCount(); ++row)
    if (GetMailingLists().GetAt(row).IsDeleted()) deleted.insert(row);
  for (long item = 0; item < view_->GetItemCount(); ++item) shown.insert(view_->GetItemRow(item));
  EXPECT_EQ(deleted, chosen);
  for (int row : chosen) EXPECT_EQ(shown.count(row), 0u) << row;
}

TEST_F(MailListViewTest, TheLayoutIsKept) {
  MakeView();
  AnswerSheet(wxID_OK, "Kept");
  view_->NewSimpleAutoresponder();
  view_->SetViewType(kSmallIcons);
  view_->SortByDescription(true);
  view_->SaveLayout();
  EXPECT_EQ(ReadIntSetting("Layout", "View", -1), kSmallIcons);
  EXPECT_EQ(ReadIntSetting("Layout", "SortBy", -1), kByDescription);
  EXPECT_EQ(ReadIntSetting("Layout", "AutoArrange", -1), 256);
  // The default passed in is the value compared against, so this only asks whether a value was
  // stored at all.
  EXPECT_NE(ReadIntSetting("Layout", "IconX0", -32000), -32000);

  // Moves away from the saved mode first, so that only RestoreLayout can bring the small icons
  // back.
  view_->SetViewType(kDetails);
  view_->RestoreLayout();
  EXPECT_EQ(view_->GetViewType(), kSmallIcons);
}

TEST_F(MailListViewTest, EveryModeShowsTheItems) {
  MakeView();
  AnswerSheet(wxID_OK, "Customer questions");
  view_->NewSimpleAutoresponder();
  AnswerSheet(wxID_OK, "Seven day course");
  view_->NewFollowUpAutoresponder();
  const long course = view_->FindItem(-1, "Seven day course");
  ASSERT_GE(course, 0);
  // The description is changed in the table and not through the view, so the item has to be
  // refreshed by hand.
  GetMailingLists().GetAt(view_->GetItemRow(course)).SetDescription("Lessons\r\nby mail");
  view_->UpdateListItem(course);
  const struct {
    int mode;
    // Details comes before small icons and list, so the places of the items are also checked after
    // that mode has been left.
    const char* name;
  } modes[] = {{kLargeIcons, "large_icons"}, {kDetails, "details"}, {kSmallIcons, "small_icons"}, {kListMode, "list"}};
  for (const auto& mode : modes) {
    view_->SetViewType(mode.mode);
    EXPECT_EQ(view_->GetViewType(), mode.mode);
    EXPECT_EQ(view_->GetItemCount(), 2);
    if (mode.mode == kDetails) {
      // Column 1 shows the description on one line, with two spaces for the "\r\n". The item is
      // found by its name, so its position does not matter.
      EXPECT_EQ(view_->GetItemText(view_->FindItem(-1, "Seven day course"), 1), "Lessons  by mail");
    }
    gui_test::Pump(30);
    // Each item has a place of its own (leaving the details mode once put them all on one).
    wxRect first, second;
    ASSERT_TRUE(view_->GetItemRect(0, first) && view_->GetItemRect(1, second)) << mode.name;
    EXPECT_GT(first.width, 16) << mode.name;
    EXPECT_NE(first, second) << mode.name;
    gui_test::SaveScreenshot(frame_, std::string("autoresponders_") + mode.name);
  }
}

}  // namespace
