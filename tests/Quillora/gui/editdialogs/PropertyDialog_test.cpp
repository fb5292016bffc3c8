// The text-property grid box: starting values, values the grid reports, a value still
// being typed when OK is pressed, lookups by name.
#include "Quillora/gui/editdialogs/PropertyDialog.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

using Property = CPropertyDialog::PropertyImpl;

// The properties the editor's table insertion asks for.
const std::pair<const char*, const char*> kTableProperties[] = {
    {"Number of Columns", "2"}, {"Number of Rows", "2"}, {"Width", "100%"}, {"Border", "0"},
    {"Background Color", ""},   {"Cell Padding", "0"},   {"Cell Spacing", "0"},
};

CPropertyDialog* MakeTableDialog() {
  auto* dialog = new CPropertyDialog("Insert Table", nullptr);
  for (const auto& [name, value] : kTableProperties) dialog->AddProperty(std::make_shared<Property>(name, value));
  return dialog;
}

TEST(PropertyDialog, ShowsTheItemsInOrderUnderOneCategoryAndGivesBackChangedValues) {
  CPropertyDialog* dialog = MakeTableDialog();
  EXPECT_EQ(dialog->GetTitle(), "Insert Table");
  EXPECT_EQ(dialog->GetCategory()->GetLabel(), "All");
  EXPECT_TRUE(dialog->GetCategory()->IsExpanded());
  ASSERT_EQ(dialog->GetCategory()->GetChildCount(), std::size(kTableProperties));
  for (size_t i = 0; i < std::size(kTableProperties); ++i) {
    EXPECT_EQ(dialog->GetCategory()->Item(static_cast<unsigned>(i))->GetLabel(), kTableProperties[i].first);
    EXPECT_EQ(dialog->GetValue(kTableProperties[i].first), kTableProperties[i].second);
  }
  // The grid reports changes as the user makes them.
  wxPGProperty* rows = dialog->FindProperty("Number of Rows")->GetItem();
  dialog->GetGrid()->ChangePropertyValue(rows, "0");
  dialog->GetGrid()->ChangePropertyValue(dialog->FindProperty("Width")->GetItem(), "<b>50%</b>");
  EXPECT_EQ(dialog->GetValue("Number of Rows"), "0");
  EXPECT_EQ(dialog->GetValue("Width"), "<b>50%</b>");
  EXPECT_EQ(dialog->GetValue("Number of Columns"), "2");
  // A value set behind the grid's back, without its change report, is not taken.
  rows->SetValueFromString("9");
  EXPECT_EQ(dialog->GetValue("Number of Rows"), "0");
  dialog->Destroy();
  gui_test::Pump(20);
}

TEST(PropertyDialog, LookupsFindTheFirstOfANameAndRefuseUnknownNames) {
  CPropertyDialog dialog("Twins", nullptr);
  auto first = std::make_shared<Property>("Name", "one");
  auto second = std::make_shared<Property>("Name", "two");
  dialog.AddProperty(first);
  dialog.AddProperty(second);
  EXPECT_EQ(dialog.FindProperty("Name"), first);
  EXPECT_EQ(dialog.GetValue("Name"), "one");
  // Editing the second changes the second, not the first of its name.
  dialog.GetGrid()->ChangePropertyValue(second->GetItem(), "changed");
  EXPECT_EQ(second->GetValue(), "changed");
  EXPECT_EQ(first->GetValue(), "one");
  EXPECT_THROW(dialog.FindProperty("name"), CVekException);
  EXPECT_THROW(dialog.GetValue("Missing"), CVekException);
}

TEST(PropertyDialog, APropertyOutlivesItsDialog) {
  auto kept = std::make_shared<Property>("Border", "0");
  {
    auto* dialog = new CPropertyDialog("Insert Table", nullptr);
    dialog->AddProperty(kept);
    dialog->GetGrid()->ChangePropertyValue(kept->GetItem(), "1");
    dialog->Destroy();
    gui_test::Pump(20);
  }
  EXPECT_EQ(kept->GetValue(), "1");
  // A property never shown cleans up by itself as well (checked by the leak checker).
  auto unused = std::make_shared<Property>("Unused", "x");
  EXPECT_EQ(unused->GetValue(), "x");
}

// Typed as a user types: a value still open in the grid's editor when OK is pressed is
// the value given back.
TEST(PropertyDialog, AValueStillBeingTypedCountsOnOK) {
  CPropertyDialog* dialog = MakeTableDialog();
  int result = 0;
  wxTEST_DIALOG(result = dialog->ShowModal(), gui_test::ExpectModal<CPropertyDialog>([&](CPropertyDialog& shown) {
                  shown.Show();
                  shown.Raise();
                  gui_test::Pump(100);
                  wxPGProperty* border = shown.FindProperty("Border")->GetItem();
                  shown.GetGrid()->SelectProperty(border, true);
                  EXPECT_TRUE(gui_test::WaitFor([&] { return shown.GetGrid()->GetEditorControl() != nullptr; }));
                  auto* editor = dynamic_cast<wxTextCtrl*>(shown.GetGrid()->GetEditorControl());
                  EXPECT_NE(editor, nullptr);
                  if (editor == nullptr) return static_cast<int>(wxID_CANCEL);
                  editor->SetFocus();
                  editor->SelectAll();
                  gui_test::Pump(50);
                  wxUIActionSimulator keys;
                  keys.Text("3");
                  EXPECT_TRUE(gui_test::WaitFor([&] { return editor->GetValue() == "3"; }));
                  gui_test::SaveScreenshot(&shown, "property-dialog");
                  gui_test::Click(shown.FindWindow(wxID_OK));
                  return shown.GetReturnCode();
                }));
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->GetValue("Border"), "3");
  dialog->Destroy();
  gui_test::Pump(20);
}

}  // namespace
