// The New dialog: its model, and the main window's New command over the real table of
// autoresponders (the property sheet is stood in for by a function that plays the user).
#include "Quillora/gui/newitem/NewItemDialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/autoresponder/MailListView.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/newitem/BroadcastEditors.h"
#include "Quillora/gui/newitem/NewItemKinds.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/MainWindowCommands.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// A kind that counts its creations and may fail.
class CountingKind : public CNewItem {
 public:
  explicit CountingKind(std::string name) : m_name(std::move(name)) {}
  std::string GetName() const override { return m_name; }
  std::string GetDescription() const override { return m_name + " described"; }
  wxBitmap GetIcon(int size) const override { return wxBitmap(size, size); }
  wxWindow* GetOwnerView() const override { return nullptr; }
  void Create() override { ++created; }
  // Public, so that a test can read directly how often the model really called Create.
  int created = 0;

 private:
  std::string m_name;
};

// What the model tells its view.
class RecordingView : public CNewItemEditor::IView {
 public:
  virtual ~RecordingView() = default;
  void SetItems(const CNewItemList& items, int defaultIndex) override {
    shownItems = items.size();
    shownDefault = defaultIndex;
  }
  void SetDescription(const std::string& text) override { description = text; }
  void EnableOK(bool enable) override { ok = enable; }
  size_t shownItems = 0;
  // The starting values here are ones Init must overwrite: -2 is neither an index nor the -1 for
  // no selection, and ok starts as true so that a later false proves that EnableOK was called.
  int shownDefault = -2;
  std::string description;
  bool ok = true;
};

TEST(NewItemEditor, TheSelectionDrivesDescriptionOkAndCreation) {
  CNewItemEditor editor;
  auto first = std::make_shared<CountingKind>("First");
  auto second = std::make_shared<CountingKind>("Second");
  editor.AddItem(first);
  editor.AddItem(second);
  editor.SetDefault(1);
  RecordingView view;
  // The view is set before Init because Init reports the items and the default index to it.
  editor.SetView(&view);
  editor.Init();
  EXPECT_FALSE(view.ok);  // Init only offers; the selection report enables OK
  EXPECT_EQ(view.shownItems, 2u);
  EXPECT_EQ(view.shownDefault, 1);
  // The default is already selected in the model although OK is still off; the model does not wait
  // for the view to report it.
  EXPECT_EQ(editor.GetSelectedIndex(), 1);

  // The steps run in order on one editor, so each starts from what the step before left. The last
  // one shows why that matters: index 5 is beyond the two items, the view keeps "Second described"
  // and an enabled OK from index 1, and yet creation is refused. An enabled OK is therefore no
  // proof of a valid selection; CreateSelected checks for itself.
  const struct {
    int select;
    const char* description;
    bool ok;
    bool creates;
  } steps[] = {{0, "First described", true, true}, {-1, "No item is selected.", false, false},
               {1, "Second described", true, true}, {5, "Second described", true, false}};
  for (const auto& step : steps) {
    editor.Select(step.select);
    EXPECT_EQ(view.description, step.description) << step.select;
    EXPECT_EQ(view.ok, step.ok) << step.select;
    if (step.creates) {
      // Valid steps only look at the selected item and create nothing, so both counters are still
      // 0 when the loop ends.
      EXPECT_EQ(editor.GetSelected()->GetName(), step.select == 0 ? "First" : "Second");
    } else {
      try {
        editor.CreateSelected();
        // Reached only when CreateSelected returns normally; the expected exception jumps over it.
        ADD_FAILURE() << "created without a valid selection: " << step.select;
      } catch (const CVekException& e) {
        EXPECT_EQ(e.GetMessage(), "No item selected.");
      }
    }
  }
  editor.Select(0);
  editor.CreateSelected();
  // The counts also cover the loop: had a refused attempt or a mere selection created something,
  // they would not be 1 and 0.
  EXPECT_EQ(first->created, 1);
  EXPECT_EQ(second->created, 0);
}

class NewCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMailingLists& lists = GetMailingLists();
    // Deleting marks a row and leaves it in the table, so the count stays the same during the loop
    // and no row is skipped. It also means that later tests cannot expect a table count of 0.
    for (int row = 0; row < lists.GetCount(); ++row) lists.GetAt(row).Delete();
    frame_ = new CMainFrame;
    ConnectMainWindowCommands(*frame_);
    frame_->PlaceAndShow();
    gui_test::Pump(30);
  }
  void TearDown() override {
    // The weak reference turns null when the frame is deleted, so a test that has already
    // destroyed its frame does not get it destroyed a second time here.
    if (frame_) frame_->Destroy();
    // Destroy on a top-level window only schedules the deletion; the event loop has to run for it
    // to happen before the next test builds its own frame.
    gui_test::Pump(30);
  }
  // Runs New; work(dialog) plays the user and answers the dialog's result.
  void RunNew(const std::function<int(CNewItemDialog&)>& work) {
    // The hook takes the place of the modal loop: work runs while the command is waiting for the
    // dialog, and the number it returns becomes the result of ShowModal. The test fails if the
    // dialog does not come up.
    wxTEST_DIALOG(frame_->RunCommand(ID_NEW_ITEM), gui_test::ExpectModal<CNewItemDialog>(work));
  }
  static std::vector<std::string> Names(wxListCtrl* list) {
    std::vector<std::string> names;
    for (long item = 0; item < list->GetItemCount(); ++item) names.push_back(ToUtf8(list->GetItemText(item)));
    return names;
  }
  static void SelectItem(wxListCtrl* list, long item) {
    // The second argument is the state and the third the mask of flags to change; a flag missing
    // from the mask would keep its old value.
    list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    gui_test::Pump(10);
  }
  static int Create(CNewItemDialog& dialog) {
    // With the hook in place no modal loop hands back the result, so the code that CreateAndEnd
    // left in the dialog is read and passed on as the user's answer.
    dialog.CreateAndEnd();
    return dialog.GetReturnCode();
  }

  wxWeakRef<CMainFrame> frame_;
};

TEST_F(NewCommandTest, TheCurrentViewDecidesWhatIsPreselected) {
  const struct {
    int view;
    // Here -1 stands for no selection, which is also what GetNextItem returns when it finds no
    // item, so the two can be compared directly.
    long selected;
    const char* description;
    bool ok;
    const char* screenshot;
  } cases[] = {
      {CMainFrame::kViewEvents, -1, "No item is selected.", false, "new_dialog_events"},
      {CMainFrame::kViewAutoresponders, 0,
       "A simple autoresponder works like an answering machine; while an answering machine answers incoming phone "
       "calls, a simple autoresponder replies to emails sent to you.",
       true, "new_dialog"},
  };
  for (const auto& c : cases) {
    // The view is switched before New runs, because the preselection depends on the view that is
    // active when the dialog opens.
    frame_->SwitchView(c.view);
    RunNew([&](CNewItemDialog& dialog) {
      EXPECT_EQ(dialog.GetTitle(), "New");
      // This order gives the indexes that the other tests select by: 0 simple, 1 sequential, 2
      // broadcast.
      EXPECT_EQ(Names(dialog.GetList()), (std::vector<std::string>{"Simple Autoresponder", "Sequential Autoresponder",
                                                                   "Broadcast Message"}));
      EXPECT_EQ(dialog.GetList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), c.selected);
      EXPECT_EQ(ToUtf8(dialog.GetDescription()->GetValue()), c.description);
      EXPECT_EQ(dialog.FindWindow(wxID_OK)->IsEnabled(), c.ok);
      EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel(), "&New...");
      // The hook replaces ShowModal, so the dialog is not on screen by itself; it is shown here
      // for the screenshot and hidden again before the answer.
      dialog.Show();
      gui_test::Pump(50);
      gui_test::SaveScreenshot(&dialog, c.screenshot);
      // Choosing and unchoosing in the list follows into the description and OK.
      SelectItem(dialog.GetList(), 1);
      EXPECT_EQ(ToUtf8(dialog.GetDescription()->GetValue()), "Use it to send series of follow-up emails to your prospects.");
      EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
      // State 0 with only the selected flag in the mask clears the selection and leaves the focus
      // on the row, which shows that focus alone does not keep OK enabled.
      dialog.GetList()->SetItemState(1, 0, wxLIST_STATE_SELECTED);
      gui_test::Pump(10);
      EXPECT_EQ(ToUtf8(dialog.GetDescription()->GetValue()), "No item is selected.");
      EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
      dialog.Hide();
      return static_cast<int>(wxID_CANCEL);
    });
    EXPECT_EQ(frame_->GetActiveViewIndex(), c.view);
    EXPECT_EQ(frame_->GetListView()->GetItemCount(), 0);
  }
}

TEST_F(NewCommandTest, AnAutoresponderKindCreatesThroughTheListAndBringsItForward) {
  // Starting in the other view makes the switch to the autoresponders visible in the check after
  // the dialog.
  frame_->SwitchView(CMainFrame::kViewEvents);
  frame_->GetListView()->SetSheetRunner([](CMailingList& list, bool isNew) {
    EXPECT_TRUE(isNew);
    list.SetName("Made by New");
    return static_cast<int>(wxID_OK);
  });
  RunNew([&](CNewItemDialog& dialog) {
    SelectItem(dialog.GetList(), 1);
    return Create(dialog);
  });
  EXPECT_EQ(frame_->GetActiveViewIndex(), CMainFrame::kViewAutoresponders);
  ASSERT_EQ(frame_->GetListView()->GetItemCount(), 1);
  EXPECT_EQ(frame_->GetListView()->GetItemText(0), "Made by New");
  // The list index is translated to a table row first, because deleted rows stay in the table but
  // not in the list, so list item 0 can be a later row. Not simple shows that item 1 created the
  // sequential kind.
  EXPECT_FALSE(GetMailingLists().GetAt(frame_->GetListView()->GetItemRow(0)).IsSimple());
}

TEST_F(NewCommandTest, AFailedCreationKeepsTheDialogAndLeavesNoRow) {
  frame_->SwitchView(CMainFrame::kViewEvents);
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void and not fit a runner that returns a number.
  frame_->GetListView()->SetSheetRunner([](CMailingList&, bool) -> int { throw CVekException("The sheet failed."); });
  const int rows = GetMailingLists().GetCount();
  RunNew([&](CNewItemDialog& dialog) {
    SelectItem(dialog.GetList(), 0);
    std::string shown;
    // The button is clicked instead of calling Create, so that the exception passes through the
    // dialog's own handling, which turns it into a message box. This expectation is nested in the
    // one for the dialog itself.
    wxTEST_DIALOG(gui_test::Click(dialog.FindWindow(wxID_OK)),
                  gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { shown = ToUtf8(box.GetMessage()); }));
    EXPECT_EQ(shown, "The sheet failed.");
    EXPECT_NE(dialog.GetReturnCode(), wxID_OK);  // still open
    return static_cast<int>(wxID_CANCEL);
  });
  EXPECT_EQ(frame_->GetActiveViewIndex(), CMainFrame::kViewEvents);
  EXPECT_EQ(frame_->GetListView()->GetItemCount(), 0);
  // The row is added before the sheet runs, so failure leaves it behind, marked as deleted. With 3
  // rows before, the count is 4 and row 3 is the deleted one.
  ASSERT_EQ(GetMailingLists().GetCount(), rows + 1);
  EXPECT_TRUE(GetMailingLists().GetAt(rows).IsDeleted());
}

TEST_F(NewCommandTest, ABroadcastOpensAnEditorAndLeavesTheViewAlone) {
  frame_->SwitchView(CMainFrame::kViewEvents);
  RunNew([&](CNewItemDialog& dialog) {
    SelectItem(dialog.GetList(), 2);
    EXPECT_EQ(ToUtf8(dialog.GetDescription()->GetValue()),
              "Create a new email and send it to prospects in one or more databases.");
    return Create(dialog);
  });
  EXPECT_EQ(frame_->GetActiveViewIndex(), CMainFrame::kViewEvents);
  ASSERT_EQ(BroadcastEditors().GetCount(), 1);
  CMessageEditorWindow* editor = BroadcastEditors().GetEditor(0);
  EXPECT_TRUE(editor->IsShown());
  EXPECT_EQ(editor->GetMode(), 0);
  // Compose opens another once there is an autoresponder; the frame counts both for its
  // closing question, and both go with the frame.
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_COMPOSE));
  // This runner accepts the sheet unchanged, which is enough for the new autoresponder to stay and
  // for Compose to become available.
  frame_->GetListView()->SetSheetRunner([](CMailingList&, bool) { return static_cast<int>(wxID_OK); });
  frame_->GetListView()->NewSimpleAutoresponder();
  ASSERT_TRUE(frame_->IsCommandEnabled(ID_COMPOSE));
  frame_->RunCommand(ID_COMPOSE);
  EXPECT_EQ(BroadcastEditors().GetCount(), 2);
  std::string question;
  // Answering No keeps the frame and both editors alive, which the rest of the test needs.
  wxTEST_DIALOG(frame_->Close(), gui_test::ExpectMessageBox(wxID_NO, [&](wxMessageDialog& box) {
                  question = ToUtf8(box.GetMessage());
                }));
  EXPECT_NE(question.find("You have open message editor window(s)."), std::string::npos) << question;
  // The weak reference shows that the window itself is deleted, not merely taken out of the list
  // of editors.
  wxWeakRef<CMessageEditorWindow> first(editor);
  // As a user would, only once both windows show their page.
  ASSERT_TRUE(gui_test::WaitFor([&] {
    return BroadcastEditors().GetEditor(0)->IsPageLoaded() && BroadcastEditors().GetEditor(1)->IsPageLoaded();
  }));
  // Destroy, unlike Close, sends no close event, so the question does not come up again and no
  // answer is prepared for it.
  frame_->Destroy();
  EXPECT_TRUE(gui_test::WaitFor([&] { return !first && BroadcastEditors().GetCount() == 0; }));
}

}  // namespace
