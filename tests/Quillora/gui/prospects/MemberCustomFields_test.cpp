// The custom-field model over real prospect and field-name tables of an autoresponder in
// the test's data folder, and its two dialogs.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/gui/prospects/MemberCustomFieldsDialogs.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// The index is the field being renamed, so that field's own current name does not count against
// it: "City" at index 1 passes although names[1] is "city", while "CITY" at index 0 collides with
// it. The empty name follows the same rule, refused at index 0 because index 2 holds it and
// accepted at index 2 itself.
TEST(CustomFieldNames, UniqueLetterCaseAsideAndTheEmptyNameCounts) {
  const std::vector<std::string> names{"Phone", "city", ""};
  const struct {
    int index;
    const char* name;
    bool unique;
  } cases[] = {{0, "CITY", false}, {1, "City", true}, {0, "", false}, {2, "", true}, {2, "Fax", true}};
  for (const auto& c : cases) EXPECT_EQ(IsCustomFieldNameUnique(names, c.index, c.name), c.unique) << c.name;
}

// One prospect of a fresh autoresponder, and the autoresponder's field names.
class CustomFieldsTest : public ::testing::Test {
 protected:
  // Each object is obtained from the one before it, so the order is fixed. The tests rely on the
  // outcome: field 3 has a name and no value, field 10 has a name and a value of two lines.
  void SetUp() override {
    CMailingLists& lists = GetMailingLists();
    list_ = std::make_unique<CMailingList>(lists.GetAt(lists.Add()));
    list_->SetDefaults();
    members_ = list_->GetMembers();
    prospect_ = std::make_unique<CMember>(members_->GetAt(members_->Add("ann@example.com", "Ann Lee")));
    prospect_->SetCustomFieldValue(10, "line one\nline two");
    names_ = list_->GetMemberCustomFields();
    names_->EnsureDefaultNames();
    names_->SetFieldName(3, "Phone");
    names_->SetFieldName(10, "City");
  }

  // Destruction runs in reverse order of declaration, so the names, the prospect and the members
  // go before the list they were obtained from. Keep the order when adding a field.
  std::unique_ptr<CMailingList> list_;
  std::unique_ptr<CMembers> members_;
  std::unique_ptr<CMember> prospect_;
  std::unique_ptr<CMemberCustomFields> names_;
};

// A view that keeps what it was told.
struct ShownNames : IMemberCustomFieldsView {
  std::vector<std::string> names;
  bool SetFieldNames(const std::vector<std::string>& all) override {
    names = all;
    return true;
  }
  bool SetFieldName(int index, const std::string& name) override {
    // at() throws if a single name arrives before SetFieldNames has delivered the full list.
    names.at(static_cast<size_t>(index)) = name;
    return true;
  }
};

TEST_F(CustomFieldsTest, ATakenNameIsRefusedAndNothingIsWrittenBeforeSave) {
  CMemberCustomFieldsPresenter presenter;
  ASSERT_TRUE(presenter.Load(*prospect_, *names_));
  ShownNames shown;
  ASSERT_TRUE(presenter.AttachListView(&shown));
  ASSERT_EQ(shown.names.size(), 64u);

  ASSERT_TRUE(presenter.BeginEdit(3));
  // A taken name is accepted as typed text. Uniqueness is checked only by CommitEdit, where "CITY"
  // meets field 10's "City".
  ASSERT_TRUE(presenter.SetEditedName("CITY"));
  EXPECT_EQ(shown.names[3], "CITY");  // shown at once
  EXPECT_FALSE(presenter.CommitEdit());
  EXPECT_EQ(GetLastErrorText(), "Field name must be unique.");
  // The view shows the draft while the presenter's own names keep the last committed one.
  EXPECT_EQ(presenter.GetNames()[3], "Phone");
  // The refused commit left the field open, so there is still an edit to cancel before the next
  // BeginEdit.
  ASSERT_TRUE(presenter.CancelEdit());

  ASSERT_TRUE(presenter.BeginEdit(3));
  presenter.SetEditedName("Mobile");
  presenter.SetEditedValue("+1 555");
  ASSERT_TRUE(presenter.CommitEdit());
  EXPECT_EQ(names_->GetFieldName(3), "Phone");  // not yet written
  EXPECT_EQ(prospect_->GetCustomFieldValue(3), "");

  ASSERT_TRUE(presenter.Save());
  EXPECT_EQ(names_->GetFieldName(3), "Mobile");
  EXPECT_EQ(prospect_->GetCustomFieldValue(3), "+1 555");
  // Save leaves the value of a field that was not edited exactly as it was, bare line feed
  // included.
  EXPECT_EQ(prospect_->GetCustomFieldValue(10), "line one\nline two");

  // Without a prospect, or without an open field, nothing can be done.
  ASSERT_TRUE(presenter.Detach());
  EXPECT_FALSE(presenter.Save());
  EXPECT_FALSE(presenter.SetEditedValue("x"));
}

TEST_F(CustomFieldsTest, TheDialogsEditAFieldAndCancelWritesNothing) {
  // The cancelled pass must come first: it leaves the tables as SetUp made them, so the second
  // pass finds "City" and the old value again. After a confirmed pass the field would already be
  // "Town".
  for (const bool confirm : {false, true}) {
    CMemberCustomFieldsPresenter presenter;
    ASSERT_TRUE(presenter.Load(*prospect_, *names_));
    CMemberCustomFieldsDialog list(presenter, nullptr);
    list.Show();
    ASSERT_EQ(list.GetList()->GetItemCount(), 64);
    EXPECT_FALSE(list.GetEditButton()->IsEnabled());
    list.GetList()->SetItemState(10, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // Lets pending events run, so that the dialog has handled the selection before its button is
    // checked.
    gui_test::Pump(20);
    EXPECT_TRUE(list.GetEditButton()->IsEnabled());
    // The lambda plays the user while Edit() waits in the modal dialog, and the value it returns
    // is what the modal call yields.
    wxTEST_DIALOG(list.Edit(), gui_test::ExpectModal<CMemberCustomFieldDialog>([&](CMemberCustomFieldDialog& field) {
                    EXPECT_EQ(field.GetNameEdit()->GetValue(), "City");
                    EXPECT_EQ(field.GetValueEdit()->GetValue(), "line one\nline two");
                    // ChangeValue sends no text event, so Ok() has to find the new name in the
                    // control itself.
                    field.GetNameEdit()->ChangeValue("phone");  // field 3's name
                    wxTEST_DIALOG(EXPECT_FALSE(field.Ok()), gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                                    EXPECT_EQ(box.GetMessage(), "Field name must be unique.");
                                  }));
                    field.GetNameEdit()->ChangeValue("Town");
                    field.GetValueEdit()->ChangeValue("north\nsouth");
                    if (confirm) gui_test::SaveScreenshot(&field, "custom_field");
                    EXPECT_TRUE(field.Ok());
                    return field.GetReturnCode();
                  }));
    // The list shows the committed name in both passes, before the outer dialog is confirmed or
    // cancelled.
    EXPECT_EQ(list.GetList()->GetItemText(10), "Town");
    if (confirm) {
      gui_test::SaveScreenshot(&list, "custom_fields");
      list.Ok();
    } else {
      list.Cancel();
    }
    EXPECT_EQ(names_->GetFieldName(10), confirm ? "Town" : "City");
    // A value that went through the edit box is stored with CR LF line ends. The cancelled pass
    // keeps the original line feed.
    EXPECT_EQ(prospect_->GetCustomFieldValue(10), confirm ? "north\r\nsouth" : "line one\nline two");
  }
}

}  // namespace
