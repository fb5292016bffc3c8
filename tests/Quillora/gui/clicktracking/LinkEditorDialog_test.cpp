// The link box over a link editor, worked as a user would.
#include "Quillora/gui/clicktracking/LinkEditorDialog.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

using LinkTracker::CLink;

namespace {

// Gives each test a shown frame as the parent of its dialog. The editor is a local of the test and
// outlives the clicks, so what the box stored can be read from it after OK or Cancel.
class LinkEditorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new wxFrame(nullptr, wxID_ANY, "Main window", wxPoint(0, 0), wxSize(640, 480));
    m_frame->Show();
  }
  void TearDown() override {
    m_frame->Destroy();
    gui_test::Pump(20);
  }
  wxFrame* m_frame = nullptr;
};

TEST_F(LinkEditorDialogTest, TheFieldFollowsTheNameAndTheAddressGetsItsScheme) {
  // The scheme is in capitals, yet the address box is expected without it: the prefix is taken off
  // whatever its case. The counts 3 and 8 differ, so that a mix-up of impressions and clicks would
  // show below.
  CLink existing("Spring sale", "HTTP://shop.example.com/spring", 3, 8);
  existing.SetRemoteId("r7");
  LinkTracker::CLinkEditor editor(existing);
  auto* dialog = new CLinkEditorDialog(m_frame, editor);
  dialog->Show();
  gui_test::Pump(20);
  EXPECT_EQ(ToUtf8(dialog->GetNameBox()->GetValue()), "Spring sale");
  EXPECT_EQ(ToUtf8(dialog->GetUrlBox()->GetValue()), "shop.example.com/spring");
  EXPECT_EQ(ToUtf8(dialog->GetFieldSample()->GetValue()), "$(LINK: Spring sale)");

  dialog->GetNameBox()->SetValue("Autumn");  // as typing does, with its change event
  EXPECT_EQ(ToUtf8(dialog->GetFieldSample()->GetValue()), "$(LINK: Autumn)");
  gui_test::SaveScreenshot(dialog, "link-properties");

  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"shop.example.com/a?b=1&c=2", "http://shop.example.com/a?b=1&c=2"},
                        {"HTTP://SHOP.example.com", "HTTP://SHOP.example.com"},
                        {"https://secure.example.com", "https://secure.example.com"},
                        {"", "http://"}};
  // One dialog serves all the rows: OK only hides it, so Show brings it back with the name still
  // "Autumn".
  for (const Case& c : cases) {
    dialog->GetUrlBox()->SetValue(c.typed);
    dialog->Show();
    gui_test::Click(dialog->FindWindow(wxID_OK));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dialog->IsShown());
    const CLink link = editor.GetLink();
    EXPECT_EQ(link.GetUrl(), c.stored) << c.typed;
    EXPECT_EQ(link.GetName(), "Autumn");
    // What the service and the user keep is not the box's to change.
    EXPECT_EQ(link.GetRemoteId(), "r7");
    EXPECT_EQ(link.GetImpressions(), 3);
    EXPECT_EQ(link.GetClicks(), 8);
  }
  dialog->Destroy();
}

TEST_F(LinkEditorDialogTest, ANewLinkShowsTheSampleAndABlankNameIsRefused) {
  LinkTracker::CLinkEditor editor(CLink("", "", 0, 0));
  auto* dialog = new CLinkEditorDialog(m_frame, editor);
  dialog->Show();
  gui_test::Pump(20);
  // Without a name the field shows a sample identifier in its place.
  EXPECT_EQ(ToUtf8(dialog->GetFieldSample()->GetValue()), "$(LINK: sampleid)");
  EXPECT_EQ(ToUtf8(dialog->GetUrlBox()->GetValue()), "");

  dialog->GetNameBox()->SetValue("   ");
  dialog->GetUrlBox()->SetValue("shop.example.com");
  // Set to 0 first, so that the check for "not wxID_OK" below tells what this click did.
  dialog->SetReturnCode(0);
  // The refusal opens a modal box inside the click, so the click itself runs under wxTEST_DIALOG,
  // which also fails when no box comes.
  wxTEST_DIALOG(gui_test::Click(dialog->FindWindow(wxID_OK)),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()), "Name of the link must not be empty");
                }));
  // Still open, the name selected for correcting, nothing taken.
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_NE(dialog->GetReturnCode(), wxID_OK);
  // The name is three blanks, so a selection from 0 to 3 covers the whole of it.
  long from = 0, to = 0;
  dialog->GetNameBox()->GetSelection(&from, &to);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 3);
  EXPECT_EQ(editor.GetLink().GetName(), "");
  // The address alone would have been acceptable, but a refused name keeps it out of the link as
  // well.
  EXPECT_EQ(editor.GetLink().GetUrl(), "");

  // A name with blanks around it is taken as typed.
  dialog->GetNameBox()->SetValue(" Shop ");
  gui_test::Click(dialog->FindWindow(wxID_OK));
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  EXPECT_EQ(editor.GetLink().GetName(), " Shop ");
  // The address typed before the refusal is still in its box, so this OK stores it too.
  EXPECT_EQ(editor.GetLink().GetUrl(), "http://shop.example.com");
  dialog->Destroy();
}

TEST_F(LinkEditorDialogTest, CancelLeavesTheLinkAlone) {
  LinkTracker::CLinkEditor editor(CLink("kept", "http://kept.example/", 0, 0));
  {
    // The inner block ends the dialog's life before the link is read, so its destruction is
    // covered by the checks too.
    CLinkEditorDialog dialog(m_frame, editor);
    wxTEST_DIALOG(EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL),
                  gui_test::ExpectModal<CLinkEditorDialog>([](CLinkEditorDialog& shown) {
                    shown.GetNameBox()->SetValue("changed");
                    shown.GetUrlBox()->SetValue("changed.example");
                    // This value becomes the result of ShowModal; both boxes were changed before
                    // it, so unchanged texts in the editor show that edits reach the link through
                    // OK alone.
                    return wxID_CANCEL;
                  }));
  }
  EXPECT_EQ(editor.GetLink().GetName(), "kept");
  EXPECT_EQ(editor.GetLink().GetUrl(), "http://kept.example/");
}

}  // namespace
