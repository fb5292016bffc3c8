// What the sheet's tests share: the program's mail servers set, autoresponders made as
// New makes them (a simple one with a reply that has a From and a Subject), and a fixture
// that opens the sheet over one of them and works its pages as the user would.
#pragma once

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/SectionIcon.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/ruledialogs/AddressesDialog.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rule.h"

namespace sheet_test {

inline void SetMailServers() {
  WriteStringSetting("pop.example.org", "MailServers", "InAddress");
  WriteStringSetting("reader", "MailServers", "InLogin");
  WriteStringSetting("smtp.example.org", "MailServers", "OutAddress");
  WriteIntSetting(0, "MailServers", "OutDirectDelivery");
}

inline CMailingList NewList(const std::string& name, bool simple = true) {
  CMailingLists& lists = GetMailingLists();
  CMailingList list = lists.GetAt(CreateAutoresponderFromSetup(!simple, lists));
  list.SetName(name);
  if (simple) {
    CRule rule;
    if (!LoadAutoReplyRule(list, rule)) std::abort();
    rule.GetReplyMessage().Parse("From: desk@example.com\nSubject: Thanks\n\nWe have your message.\n");
    if (!SaveAutoReplySettings(rule, list)) std::abort();
  }
  return list;
}

// Sets the box as a click on it would, its event included, so the page hears of it.
inline void Tick(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
  click.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(click);
}

// Whether the editor offers the data field.
inline bool Offers(CEditMessageDialog& editor, const std::string& field) {
  const DataFieldsPtr fields = editor.GetDataFieldsEnumerator();
  for (size_t index = 0; fields && index < fields->GetCount(); ++index)
    if (fields->GetName(index) == field) return true;
  return false;
}

// A rule page's sections as its master switch leaves them: each link shown and its grey
// stand-in hidden when on, the reverse when off, and the section pictures to match.
inline void ExpectSectionsSwitched(wxWindow* page, const std::vector<std::pair<int, int>>& links, bool on) {
  for (const auto& [link, standIn] : links) {
    EXPECT_EQ(page->FindWindow(link)->IsShown(), on) << link;
    EXPECT_EQ(page->FindWindow(standIn)->IsShown(), !on) << standIn;
    EXPECT_FALSE(page->FindWindow(standIn)->IsEnabled()) << standIn;
  }
  const auto icon = [&](int id) { return dynamic_cast<CSectionIcon*>(page->FindWindow(id))->GetIconNumber(); };
  EXPECT_EQ(icon(1200), on ? IDI_CONDITIONS_ON : IDI_CONDITIONS_OFF);
  EXPECT_EQ(icon(1202), on ? IDI_ACTIONS_ON : IDI_ACTIONS_OFF);
  EXPECT_EQ(icon(1203), on ? IDI_ADVANCED_ON : IDI_ADVANCED_OFF);
}

// A sheet over an autoresponder of the test, with the program's wait window in place; every
// autoresponder the test made is gone for the next.
class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWaitDialog();
    SetMailServers();  // the Mail Servers tab checks them
  }
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
    UninstallWaitDialog();
    CMailingLists& lists = GetMailingLists();
    for (int row = 0; row < lists.GetCount(); ++row) lists.GetAt(row).Delete();
  }
  CListPropertySheet* Open(const CMailingList& list, bool isNew) {
    sheet_ = new CListPropertySheet(list, nullptr, 0, isNew);
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(20);
    return sheet_;
  }

  CListPropertySheet* sheet_ = nullptr;
};

// The sheet over list_, made in each test; the pages found by kind.
class PageTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMailServers(); }
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
  }
  CListPropertySheet* OpenSheet(bool isNew = false) {
    sheet_ = new CListPropertySheet(*list_, nullptr, 0, isNew);
    sheet_->Build();
    sheet_->Show();
    gui_test::Pump(20);
    return sheet_;
  }
  // Brings the page of that kind to the front, as a click on its tab would.
  void ShowTab(ListPageKind kind) {
    for (size_t index = 0; index < sheet_->GetPageCount(); ++index) {
      if (sheet_->GetPage(index) == sheet_->FindPage(kind)) {
        ASSERT_TRUE(sheet_->SetActivePage(index));
      }
    }
    gui_test::Pump(50);
  }
  static void Tick(wxCheckBox* box, bool on) { sheet_test::Tick(box, on); }
  // OK refused: the message box's text; the editor it opens is looked at (when asked)
  // and answered with Cancel.
  std::string RefusedOk(const std::function<void(CEditMessageDialog&)>& inspectEditor = nullptr) {
    std::string shown;
    bool closed = true;
    wxTEST_DIALOG(closed = sheet_->PressOK(),
                  gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { shown = box.GetMessage().ToStdString(); }),
                  gui_test::ExpectModal<CEditMessageDialog>([&](CEditMessageDialog& editor) {
                    if (inspectEditor) inspectEditor(editor);
                    return static_cast<int>(wxID_CANCEL);
                  }));
    EXPECT_FALSE(closed);
    return shown;
  }

  // Works the address list dialog that action opens: adds each address, then OK.
  static void AnswerAddresses(const std::function<void()>& action, const std::vector<std::string>& addresses) {
    wxTEST_DIALOG(action(), gui_test::ExpectModal<CAddressesDialog>([&](CAddressesDialog& dialog) {
                    for (const std::string& address : addresses) {
                      dialog.GetEdit()->SetValue(address);
                      dialog.Add();
                    }
                    dialog.Ok();
                    return dialog.GetReturnCode();
                  }));
  }

  std::unique_ptr<CMailingList> list_;
  CListPropertySheet* sheet_ = nullptr;
};

}  // namespace sheet_test
