#include "Quillora/gui/base/PropertySheet.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WindowIds.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// What a page did, in order, for the test to read.
struct Journal {
  std::vector<std::string> events;
  void Add(const wxString& page, const char* what) { events.push_back(page.ToStdString() + " " + what); }
  size_t Count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

// A page with one edit that must not be empty to validate, saved into a string.
class TextPage : public CPropertyPage {
 public:
  TextPage(const wxString& title, Journal& journal, std::string& store, uint32_t helpId = 0)
      : CPropertyPage(title, helpId), journal_(journal), store_(store) {}

  wxTextCtrl* edit = nullptr;
  wxCheckBox* remember = nullptr;
  bool refuse = false;  // OnSetActive answers false

  void OnInitPage() override {
    journal_.Add(GetTitle(), "init");
    edit->SetValue(store_);
  }
  bool OnSetActive() override {
    journal_.Add(GetTitle(), "active");
    return !refuse;
  }
  bool OnKillActive() override {
    journal_.Add(GetTitle(), "validate");
    if (edit->GetValue().Trim().Trim(false).empty()) {
      edit->SelectAll();
      edit->SetFocus();
      return false;
    }
    return true;
  }
  void OnOK() override {
    journal_.Add(GetTitle(), "save");
    store_ = edit->GetValue().ToStdString();
  }
  void OnCancel() override { journal_.Add(GetTitle(), "cancel"); }

 protected:
  void CreateControls() override {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, GetTitle() + ":"), 0, wxALL, 5);
    edit = new wxTextCtrl(this, wxID_ANY);
    sizer->Add(edit, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    remember = new wxCheckBox(this, wxID_ANY, "&Remember the last value");
    sizer->Add(remember, 0, wxALL, 5);
    SetSizer(sizer);
  }

 private:
  Journal& journal_;
  std::string& store_;
};

class PropertySheetTest : public ::testing::Test {
 protected:
  void MakeSheet(bool wizard, const wxString& caption = "Autoresponder Properties") {
    sheet_ = new CPropertySheet(caption, nullptr);
    if (wizard) sheet_->SetWizardMode();
    for (size_t i = 0; i < 3; ++i) {
      pages_[i] = new TextPage(kTitles[i], journal_, stores_[i], DialogHelpId(130 + static_cast<uint32_t>(i)));
      sheet_->AddPage(pages_[i]);
    }
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(50);
  }
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
  }
  static constexpr const char* kTitles[3] = {"General", "Response", "Advanced"};
  Journal journal_;
  std::string stores_[3] = {"Sales", "Thanks", "Never shown"};
  CPropertySheet* sheet_ = nullptr;
  TextPage* pages_[3] = {};
};

TEST_F(PropertySheetTest, OnlyShownPagesValidateAndSaveAndTheFirstInvalidOneIsActivated) {
  MakeSheet(false);
  EXPECT_EQ(sheet_->GetActiveIndex(), 0);
  EXPECT_TRUE(pages_[0]->WasShown());
  EXPECT_FALSE(pages_[1]->WasShown());
  EXPECT_EQ(sheet_->FindWindow(wxID_APPLY), nullptr);  // OK applies: no Apply button

  // The user opens the second tab (through the book, as a click does) and empties it.
  sheet_->GetBook()->SetSelection(1);
  gui_test::Pump(20);
  ASSERT_EQ(sheet_->GetActiveIndex(), 1);
  pages_[1]->edit->SetValue("  ");
  // Leaving an invalid page is refused.
  sheet_->GetBook()->SetSelection(0);
  gui_test::Pump(20);
  EXPECT_EQ(sheet_->GetActiveIndex(), 1);
  // Back on the first page by code, then OK: the invalid second page is activated again.
  pages_[1]->edit->SetValue("Thank you");
  ASSERT_TRUE(sheet_->SetActivePage(0));
  pages_[1]->edit->SetValue("");  // (emptied behind the user's back)
  journal_.events.clear();
  gui_test::Click(sheet_->FindWindow(wxID_OK));
  EXPECT_TRUE(sheet_->IsShown());
  EXPECT_EQ(sheet_->GetActiveIndex(), 1);
  EXPECT_EQ(journal_.Count("Response save"), 0u);
  EXPECT_EQ(journal_.Count("General save"), 0u);  // nothing is written before all pass

  pages_[1]->edit->SetValue("Thank you");
  pages_[0]->edit->SetValue("Sales team");
  journal_.events.clear();
  gui_test::Click(sheet_->FindWindow(wxID_OK));
  EXPECT_FALSE(sheet_->IsShown());
  EXPECT_EQ(sheet_->GetReturnCode(), wxID_OK);
  EXPECT_EQ(journal_.events, (std::vector<std::string>{"Response validate", "General validate", "General save",
                                                       "Response save"}));
  EXPECT_EQ(stores_[0], "Sales team");
  EXPECT_EQ(stores_[1], "Thank you");
  EXPECT_EQ(stores_[2], "Never shown");
  EXPECT_FALSE(pages_[2]->WasShown());
}

TEST_F(PropertySheetTest, CancelTellsTheShownPagesAndSavesNothing) {
  MakeSheet(false);
  pages_[0]->edit->SetValue("Changed");
  gui_test::Click(sheet_->FindWindow(wxID_CANCEL));
  EXPECT_EQ(sheet_->GetReturnCode(), wxID_CANCEL);
  EXPECT_EQ(journal_.Count("General cancel"), 1u);
  EXPECT_EQ(journal_.Count("Response cancel"), 0u);
  EXPECT_EQ(stores_[0], "Sales");
}

TEST_F(PropertySheetTest, ModalSheetEndsWithOKAndHelpAsksForTheActivePage) {
  sheet_ = new CPropertySheet("Options", nullptr, 1);
  for (size_t i = 0; i < 3; ++i) {
    pages_[i] = new TextPage(kTitles[i], journal_, stores_[i], DialogHelpId(130 + static_cast<uint32_t>(i)));
    sheet_->AddPage(pages_[i]);
  }
  std::vector<uint32_t> help;
  SetHelpRequestHandler([&](uint32_t id) { help.push_back(id); });
  // The test answers the modal sheet itself: it is built when ShowModal runs, and its
  // own OK button ends it.
  int result = 0;
  wxTEST_DIALOG(result = sheet_->ShowModal(), gui_test::ExpectModal<CPropertySheet>([&](CPropertySheet& shown) {
                  EXPECT_EQ(shown.GetActiveIndex(), 1);  // the page asked for is the first shown
                  gui_test::Click(shown.FindWindow(wxID_HELP));
                  shown.Show();
                  gui_test::SaveScreenshot(&shown, "property-sheet");
                  gui_test::Click(shown.FindWindow(wxID_OK));
                  return shown.GetReturnCode();
                }));
  SetHelpRequestHandler({});
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(help, std::vector<uint32_t>{DialogHelpId(131)});
  EXPECT_FALSE(pages_[0]->WasShown());
  EXPECT_EQ(journal_.Count("Response save"), 1u);
}

TEST_F(PropertySheetTest, AltLetterReachesTheControlsOfThePage) {
  MakeSheet(false);
  sheet_->Raise();
  pages_[0]->edit->SetFocus();
  gui_test::Pump(100);
  ASSERT_FALSE(pages_[0]->remember->GetValue());
  wxUIActionSimulator keys;
  keys.Char('r', wxMOD_ALT);
  EXPECT_TRUE(gui_test::WaitFor([&] { return pages_[0]->remember->GetValue(); }));
  // Typing reaches the focused edit; Esc cancels the sheet.
  pages_[0]->edit->SetValue("");
  pages_[0]->edit->SetFocus();
  gui_test::Pump(50);
  keys.Text("abc");
  EXPECT_TRUE(gui_test::WaitFor([&] { return pages_[0]->edit->GetValue() == "abc"; }));
  keys.Char(WXK_ESCAPE);
  EXPECT_TRUE(gui_test::WaitFor([&] { return !sheet_->IsShown(); }));
  EXPECT_EQ(sheet_->GetReturnCode(), wxID_CANCEL);
}

// The same pages in a wizard: Next validates and moves on, Finish saves the shown pages.
TEST_F(PropertySheetTest, WizardWalksThePagesWithBackNextAndFinish) {
  MakeSheet(true);
  wxWindow* back = sheet_->FindWindow(wxID_BACKWARD);
  wxWindow* next = sheet_->FindWindow(wxID_FORWARD);
  wxWindow* finish = sheet_->FindWindow(ID_WIZFINISH);
  ASSERT_TRUE(back && next && finish);
  EXPECT_EQ(sheet_->FindWindow(wxID_OK), nullptr);
  EXPECT_FALSE(back->IsEnabled());
  EXPECT_TRUE(next->IsShown() && next->IsEnabled());
  EXPECT_FALSE(finish->IsShown());
  gui_test::SaveScreenshot(sheet_, "wizard");

  pages_[0]->edit->SetValue("");
  gui_test::Click(next);
  EXPECT_EQ(sheet_->GetActiveIndex(), 0);  // invalid: stays
  pages_[0]->edit->SetValue("Sales");
  gui_test::Click(next);
  EXPECT_EQ(sheet_->GetActiveIndex(), 1);
  EXPECT_TRUE(back->IsEnabled());
  gui_test::Click(back);
  EXPECT_EQ(sheet_->GetActiveIndex(), 0);
  gui_test::Click(next);
  gui_test::Click(next);
  EXPECT_EQ(sheet_->GetActiveIndex(), 2);
  EXPECT_FALSE(next->IsShown());
  EXPECT_TRUE(finish->IsShown() && finish->IsEnabled());

  pages_[2]->edit->SetValue("Set up");
  journal_.events.clear();
  gui_test::Click(finish);
  EXPECT_EQ(sheet_->GetReturnCode(), ID_WIZFINISH);
  EXPECT_EQ(journal_.Count("General save") + journal_.Count("Response save") + journal_.Count("Advanced save"), 3u);
  EXPECT_EQ(stores_[2], "Set up");

  // A page may disable the buttons it does not want.
  sheet_->SetWizardButtons(PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
  EXPECT_TRUE(finish->IsShown());
  EXPECT_FALSE(finish->IsEnabled());
}

// Every window has a title: a wizard without a caption of its own shows its page's.
TEST_F(PropertySheetTest, AWizardWithoutCaptionShowsTheTitleOfItsPage) {
  MakeSheet(true, wxString());
  EXPECT_EQ(sheet_->GetTitle(), "General");
  pages_[0]->edit->SetValue("Sales");
  gui_test::Click(sheet_->FindWindow(wxID_FORWARD));
  EXPECT_EQ(sheet_->GetTitle(), "Response");
  // A page that refuses to become active leaves the title of the page that stays.
  pages_[2]->refuse = true;
  gui_test::Click(sheet_->FindWindow(wxID_FORWARD));
  EXPECT_EQ(sheet_->GetActiveIndex(), 1);
  EXPECT_EQ(sheet_->GetTitle(), "Response");
  sheet_->Destroy();

  MakeSheet(true, "Set-up");
  pages_[0]->edit->SetValue("Sales");
  gui_test::Click(sheet_->FindWindow(wxID_FORWARD));
  EXPECT_EQ(sheet_->GetTitle(), "Set-up");
}

TEST_F(PropertySheetTest, APageTakenOutKeepsItsWindowAndComesBackAtTheEnd) {
  MakeSheet(true);
  CPropertyPage* middle = pages_[1];
  EXPECT_FALSE(sheet_->RemovePage(pages_[0])) << "the active page stays";
  ASSERT_TRUE(sheet_->RemovePage(middle));
  EXPECT_FALSE(sheet_->RemovePage(middle)) << "already out";
  EXPECT_FALSE(sheet_->HasPage(middle));
  ASSERT_EQ(sheet_->GetPageCount(), 2u);
  EXPECT_EQ(sheet_->GetPage(1), pages_[2]);
  EXPECT_EQ(sheet_->GetBook()->GetPageCount(), 2u);
  EXPECT_EQ(middle->GetParent(), sheet_->GetBook()) << "not destroyed: still the book's child";

  // Added again: the same window and controls, at the end; a second add changes nothing.
  wxTextCtrl* const edit = pages_[1]->edit;
  sheet_->AddPage(middle);
  sheet_->AddPage(middle);
  ASSERT_EQ(sheet_->GetPageCount(), 3u);
  EXPECT_EQ(sheet_->GetBook()->GetPageCount(), 3u);
  EXPECT_EQ(sheet_->GetPage(2), middle);
  EXPECT_EQ(pages_[1]->edit, edit);
  EXPECT_EQ(middle->GetChildren().GetCount(), 3u) << "its controls were not made twice";
  gui_test::Click(sheet_->FindWindow(wxID_FORWARD));
  gui_test::Click(sheet_->FindWindow(wxID_FORWARD));
  EXPECT_EQ(sheet_->GetActivePage(), middle);
}

TEST_F(PropertySheetTest, APageThatRefusesToBecomeActiveLeavesThePageBefore) {
  MakeSheet(false);
  pages_[2]->refuse = true;
  EXPECT_FALSE(sheet_->SetActivePage(2));
  EXPECT_EQ(sheet_->GetActivePage(), pages_[0]);
  EXPECT_EQ(sheet_->GetBook()->GetSelection(), 0);
  EXPECT_EQ(journal_.Count("Advanced active"), 1u);
  // The same through the tab: the book goes back to the page before once the switch is over.
  sheet_->GetBook()->SetSelection(2);
  EXPECT_TRUE(gui_test::WaitFor([&] { return sheet_->GetBook()->GetSelection() == 0; }));
  EXPECT_EQ(journal_.Count("Advanced active"), 2u);
  pages_[2]->refuse = false;
  EXPECT_TRUE(sheet_->SetActivePage(2));
  EXPECT_EQ(sheet_->GetActivePage(), pages_[2]);
}

// A page whose check belongs to OK alone (OnApply): it may be left whatever it holds.
class OkCheckedPage : public CPropertyPage {
 public:
  OkCheckedPage(const wxString& title, Journal& journal) : CPropertyPage(title), journal_(journal) {}

  wxTextCtrl* edit = nullptr;
  bool throwOnSave = false;

  bool OnKillActive() override {
    journal_.Add(GetTitle(), "leave");
    return true;
  }
  bool OnApply() override {
    journal_.Add(GetTitle(), "apply");
    return !edit->GetValue().empty();
  }
  void OnOK() override {
    journal_.Add(GetTitle(), "save");
    if (throwOnSave) throw std::runtime_error("disk full");
  }

 protected:
  void CreateControls() override {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    edit = new wxTextCtrl(this, wxID_ANY, "filled");
    sizer->Add(edit, 0, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
  }

 private:
  Journal& journal_;
};

// A sheet that notes when saving starts and when a save failed.
class NotingSheet : public CPropertySheet {
 public:
  explicit NotingSheet(Journal& journal) : CPropertySheet("Options", nullptr), journal_(journal) {}

 protected:
  void OnSaving() override { journal_.events.push_back("saving"); }
  void OnSavingFailed() override { journal_.events.push_back("saving failed"); }

 private:
  Journal& journal_;
};

TEST(PropertySheetApply, TabsLeaveAPageAsItIsAndOkChecksEveryShownPageBeforeAnySave) {
  Journal journal;
  auto* sheet = new NotingSheet(journal);
  auto* first = new OkCheckedPage("First", journal);
  auto* second = new OkCheckedPage("Second", journal);
  sheet->AddPage(first);
  sheet->AddPage(second);
  sheet->Build();
  sheet->Show();
  gui_test::Pump(50);

  // Emptied, the second page is still left for the first: leaving asks no OK check.
  sheet->GetBook()->SetSelection(1);
  gui_test::Pump(20);
  second->edit->SetValue("");
  sheet->GetBook()->SetSelection(0);
  gui_test::Pump(20);
  EXPECT_EQ(sheet->GetActiveIndex(), 0);
  EXPECT_EQ(journal.Count("Second apply"), 0u);

  // OK asks it though another page is in front, brings it forward and saves nothing.
  journal.events.clear();
  gui_test::Click(sheet->FindWindow(wxID_OK));
  EXPECT_TRUE(sheet->IsShown());
  EXPECT_EQ(sheet->GetActiveIndex(), 1);
  EXPECT_EQ(journal.events, (std::vector<std::string>{"First leave", "Second leave", "First apply", "Second apply"}));

  // Filled, both pages agree, and only then does saving start.
  second->edit->SetValue("again");
  journal.events.clear();
  gui_test::Click(sheet->FindWindow(wxID_OK));
  EXPECT_FALSE(sheet->IsShown());
  EXPECT_EQ(journal.events, (std::vector<std::string>{"Second leave", "First leave", "First apply", "Second apply",
                                                      "saving", "First save", "Second save"}));
  sheet->Destroy();

  // A save that throws is told to the sheet before the exception goes on; the sheet stays.
  journal.events.clear();
  auto* failing = new NotingSheet(journal);
  auto* only = new OkCheckedPage("Only", journal);
  only->throwOnSave = true;
  failing->AddPage(only);
  failing->Build();
  failing->Show();
  gui_test::Pump(20);
  EXPECT_THROW(failing->PressOK(), std::runtime_error);
  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"Only leave", "Only apply", "saving", "Only save", "saving failed"}));
  EXPECT_TRUE(failing->IsShown());
  failing->Destroy();
  gui_test::Pump(20);
}

}  // namespace
