// The data-field picker and the link address box.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "Quillora/gui/editdialogs/InsertDataFieldDialog.h"
#include "Quillora/gui/editdialogs/InsertLinkDialog.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// Selects the entry (wxNOT_FOUND: none) and reports it as a click would.
void Select(CInsertDataFieldDialog& dialog, int entry) {
  wxListBox* list = dialog.GetFieldList();
  if (entry == wxNOT_FOUND)
    list->DeselectAll();
  else
    list->SetSelection(entry);
  // Changing a list box selection from code sends no event, so the dialog would not notice it
  // without this one.
  wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
  event.SetEventObject(list);
  event.SetInt(entry);
  list->GetEventHandler()->ProcessEvent(event);
}

TEST(InsertDataFieldDialog, InsertFollowsTheSelectionAndTheDescriptionTheLastOne) {
  const DataFieldsPtr catalogue = CreateReplyDataFields();
  CInsertDataFieldDialog dialog(catalogue, nullptr);
  wxListBox* list = dialog.GetFieldList();
  ASSERT_EQ(list->GetCount(), catalogue->GetCount());
  // Rows and catalogue share one order, so a row number can be used as a catalogue index in the
  // checks below.
  for (unsigned i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetString(i), catalogue->GetName(i));
  EXPECT_FALSE(dialog.GetInsertButton()->IsEnabled());
  // A description is on show before anything has been selected, although Insert is still disabled.
  EXPECT_EQ(dialog.GetDescription()->GetLabel(), "Recipient's first name.");

  Select(dialog, 2);
  EXPECT_TRUE(dialog.GetInsertButton()->IsEnabled());
  EXPECT_EQ(dialog.GetDescription()->GetLabel(), catalogue->GetDescription(2));
  Select(dialog, wxNOT_FOUND);
  EXPECT_FALSE(dialog.GetInsertButton()->IsEnabled());
  // Clearing the selection disables Insert but leaves the text of entry 2 standing.
  EXPECT_EQ(dialog.GetDescription()->GetLabel(), catalogue->GetDescription(2));

  // Insert with nothing selected (Enter) ends nothing.
  gui_test::Click(dialog.GetInsertButton());
  EXPECT_TRUE(dialog.GetPlaceholder().empty());
  Select(dialog, 0);
  gui_test::Click(dialog.GetInsertButton());
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  // The placeholder is that of entry 0, the selection at the moment of the click, and not of entry
  // 2, chosen earlier.
  EXPECT_EQ(dialog.GetPlaceholder(), catalogue->GetPlaceholder(0));
}

TEST(InsertDataFieldDialog, DoubleClickInsertsAndAnEmptyCatalogueOffersNothing) {
  const DataFieldsPtr catalogue = CreateCommonDataFieldsWithCustomFields({"Shoe Size"});
  std::string placeholder;
  wxTEST_DIALOG(
      {
        CInsertDataFieldDialog dialog(catalogue, nullptr);
        if (dialog.ShowModal() == wxID_OK) placeholder = dialog.GetPlaceholder();
      },
      gui_test::ExpectModal<CInsertDataFieldDialog>([&](CInsertDataFieldDialog& shown) {
        // The custom field is expected after the common ones, so it is the last row. Another order
        // would show up as a different placeholder below.
        const int last = static_cast<int>(shown.GetFieldList()->GetCount()) - 1;
        Select(shown, last);
        // The row is selected first and the double-click sent after it, in the order a real
        // double-click brings them.
        wxCommandEvent twice(wxEVT_LISTBOX_DCLICK, IDC_DATA_FIELD_LIST);
        twice.SetInt(last);
        shown.GetFieldList()->GetEventHandler()->ProcessEvent(twice);
        return shown.GetReturnCode();
      }));
  // The custom name goes between the brackets as it is, with its space and capitals.
  EXPECT_EQ(placeholder, "$(Shoe Size)");

  // An enumerator without fields, not a null pointer: the dialog opens with an empty list and can
  // still be cancelled.
  CInsertDataFieldDialog empty(std::make_shared<Engine::CDataFieldsEnumerator>(), nullptr);
  EXPECT_EQ(empty.GetFieldList()->GetCount(), 0u);
  EXPECT_FALSE(empty.GetInsertButton()->IsEnabled());
  EXPECT_TRUE(empty.FindWindow(wxID_CANCEL)->IsEnabled());
}

// The link box's data-field button over a picker that chooses the entry named pick (or
// is cancelled when pick is null); answers the address the box then holds.
wxString PickIntoAddress(CInsertLinkDialog& dialog, const char* pick) {
  wxTEST_DIALOG(gui_test::Click(dialog.GetDataFieldButton()),
                gui_test::ExpectModal<CInsertDataFieldDialog>([&](CInsertDataFieldDialog& picker) {
                  EXPECT_EQ(picker.GetParent(), &dialog);
                  // Returning Cancel from the hook ends the picker's ShowModal without touching
                  // its controls.
                  if (pick == nullptr) return static_cast<int>(wxID_CANCEL);
                  // FindString answers wxNOT_FOUND for a name not in the list. Select then clears
                  // the selection and Insert has no field to hand over.
                  Select(picker, picker.GetFieldList()->FindString(pick));
                  gui_test::Click(picker.GetInsertButton());
                  return picker.GetReturnCode();
                }));
  return dialog.GetAddressBox()->GetValue();
}

TEST(InsertLinkDialog, APickedFieldReplacesTheSelectionOrGoesInAtTheCaret) {
  CInsertLinkDialog dialog("http://example.org/?who=NAME&x=1", CreateCommonDataFields(), nullptr);
  dialog.Show();
  gui_test::Pump(50);
  wxTextCtrl* address = dialog.GetAddressBox();
  EXPECT_EQ(address->GetValue(), "http://example.org/?who=NAME&x=1");

  address->SetSelection(24, 28);  // "NAME"
  EXPECT_EQ(PickIntoAddress(dialog, "To-Email"), "http://example.org/?who=$(To-Email)&x=1");
  // The focus may return a little after the picker has closed, so the test waits for it instead of
  // checking once.
  EXPECT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == address; }));

  address->SetInsertionPointEnd();
  EXPECT_EQ(PickIntoAddress(dialog, "To-Name"), "http://example.org/?who=$(To-Email)&x=1$(To-Name)");
  // A cancelled pick changes nothing.
  address->SelectAll();
  // The whole address is selected, so a cancelled pick that still replaced the selection would
  // wipe it.
  EXPECT_EQ(PickIntoAddress(dialog, nullptr), "http://example.org/?who=$(To-Email)&x=1$(To-Name)");

  gui_test::SaveScreenshot(&dialog, "hyperlink");
  gui_test::Click(dialog.FindWindow(wxID_OK));
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
  EXPECT_EQ(dialog.GetUrl(), "http://example.org/?who=$(To-Email)&x=1$(To-Name)");
}

TEST(InsertLinkDialog, TheAddressComesBackAsTypedEvenEmpty) {
  // Each pair is the address at the start and the one typed over it. The last pair shows that
  // blanks are not trimmed and that quotes and angle brackets are not escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"http://a.example/", ""}, {"", "mailto:x@example.org"}, {"old", "  spaced \"quoted\" <b> "}};
  for (const auto& [start, typed] : cases) {
    // A starting value that no case types, so an empty address confirmed with OK can be told from
    // a dialog that did not end with OK.
    std::string url = "unchanged";
    wxTEST_DIALOG(
        {
          CInsertLinkDialog dialog(start, CreateCommonDataFields(), nullptr);
          if (dialog.ShowModal() == wxID_OK) url = dialog.GetUrl();
        },
        gui_test::ExpectModal<CInsertLinkDialog>([&](CInsertLinkDialog& shown) {
          shown.GetAddressBox()->SetValue(typed);
          gui_test::Click(shown.FindWindow(wxID_OK));
          return shown.GetReturnCode();
        }));
    EXPECT_EQ(url, typed);
  }
}

TEST(InsertDataFieldDialog, Screenshot) {
  // On the heap, because Destroy deletes the dialog later, from the event loop.
  auto* dialog = new CInsertDataFieldDialog(CreateReplyDataFields(), nullptr);
  dialog->Show();
  Select(*dialog, 4);  // the longest description of the reply fields
  gui_test::SaveScreenshot(dialog, "insert-data-field");
  dialog->Destroy();
  gui_test::Pump(20);
}

}  // namespace
