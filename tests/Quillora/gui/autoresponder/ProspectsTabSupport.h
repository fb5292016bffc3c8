// What the prospects tab's tests share: a sheet opened on the tab, a text import worked
// through all of its dialogs as the user would, Python run over a file, and whether the
// table mutex is free while a dialog is open (no table lock may be held across one).
#pragma once

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/gui/autoresponder/ListMembersProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/importdlg/ImportColumnMapDialog.h"
#include "Quillora/gui/importdlg/ImportColumnsDialog.h"
#include "Quillora/gui/importdlg/ImportFromDialog.h"
#include "Quillora/gui/prospects/ReplaceMemberDialog.h"
#include "Quillora/store/TypedTable.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace prospects_tab {

namespace fs = std::filesystem;

// A sheet over the autoresponder, shown with its prospects tab in front; the tab.
inline CListMembersProp* OpenOnProspects(CMailingList& list, CListPropertySheet*& sheet) {
  sheet = new CListPropertySheet(list, nullptr, 0, false);
  sheet->Build();
  sheet->Show();
  gui_test::Pump(20);
  auto* page = static_cast<CListMembersProp*>(sheet->FindPage(ListPageKind::kProspects));
  for (size_t index = 0; index < sheet->GetPageCount(); ++index) {
    if (sheet->GetPage(index) == page) {
      EXPECT_TRUE(sheet->SetActivePage(index));
    }
  }
  gui_test::Pump(20);
  return page;
}

// Whether another thread gets the table mutex within 100 ms now.
inline bool TableMutexIsFree() {
  return std::async(std::launch::async, [] {
           CSafeMutex mutex(kTableMutexName);
           if (!mutex.Lock(std::chrono::milliseconds(100))) return false;
           mutex.Unlock();
           return true;
         })
      .get();
}

// Runs the script with the file as its one argument; answers what it printed.
inline std::string RunPython(const std::string& script, const fs::path& file) {
  const fs::path scriptFile = gui_test::TempRoot() / "script.py";
  std::ofstream(scriptFile) << script;
  const std::string command = "python3 " + scriptFile.string() + " '" + file.string() + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

inline void ClickRadio(wxWindow* window) {
  auto* radio = static_cast<wxRadioButton*>(window);
  radio->SetValue(true);
  wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
  event.SetEventObject(radio);
  event.SetInt(1);
  radio->GetEventHandler()->ProcessEvent(event);
}

// A text import through its dialogs: the file dialog, the names question (Yes), the
// columns dialog mapping "Email" to the address, "Name" to the full name and "City"
// (when there) to the first custom field; then the replace answers in order.
// afterChoice: the dialogs that come between the source choice and the file dialog (the
// opt-in question and the message editor); atEnd: one that comes last (the count of rows
// left out).
inline void ImportText(CListMembersProp* page, const fs::path& file, const std::vector<int>& answers = {},
                       std::vector<std::string>* asked = nullptr,
                       const std::vector<const wxModalExpectation*>& afterChoice = {},
                       const wxModalExpectation* atEnd = nullptr) {
  auto mapColumn = [](CImportColumnsDialog& columns, const std::string& name) {
    CListCtrlEx* list = columns.GetList();
    for (long item = 0; item < list->GetItemCount(); ++item) {
      list->SetItemState(item, item == list->FindItem(-1, ToWxString(name)) ? wxLIST_STATE_SELECTED : 0,
                         wxLIST_STATE_SELECTED);
    }
    gui_test::Pump(10);
    gui_test::Click(columns.FindWindow(IDC_IMPORT_MAP_COLUMN));
  };
  auto mapDialog = [](int choice) {
    return gui_test::ExpectModal<CImportColumnMapDialog>([choice](CImportColumnMapDialog& map) {
      ClickRadio(map.GetRadio(choice));
      if (choice == CImportColumnMapDialog::kCustomField) {
        map.GetCustomFieldList()->SetSelection(0);
        wxCommandEvent chosen(wxEVT_CHOICE, map.GetCustomFieldList()->GetId());
        chosen.SetEventObject(map.GetCustomFieldList());
        chosen.SetInt(0);
        map.GetCustomFieldList()->GetEventHandler()->ProcessEvent(chosen);
      }
      gui_test::Click(map.FindWindow(wxID_OK));
      return map.GetReturnCode();
    });
  };
  size_t answer = 0;
  auto replace = gui_test::ExpectModal<CReplaceMemberDialog>([&](CReplaceMemberDialog& dialog) {
    EXPECT_TRUE(TableMutexIsFree());
    if (asked != nullptr)
      asked->push_back(ToUtf8(static_cast<wxWindow*>(dialog.FindWindow(IDC_REPLACE_OLD_EMAIL))->GetLabel()));
    return answer < answers.size() ? answers[answer++] : static_cast<int>(wxID_NO);
  });
  const bool withCity = std::ifstream(file).get() != EOF && [&] {
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    return first.find("City") != std::string::npos;
  }();
  auto from = gui_test::ExpectModal<CImportFromDialog>([](CImportFromDialog& dialog) {
    dialog.SetChoice(CImportFromDialog::kTextFile);
    return static_cast<int>(wxID_OK);
  });
  auto open = gui_test::ExpectModal<wxFileDialog>([&](wxFileDialog& dialog) {
    EXPECT_TRUE(TableMutexIsFree());
    dialog.SetPath(ToWxString(file.string()));
    return static_cast<int>(wxID_OK);
  });
  auto names = gui_test::ExpectMessageBox(wxID_YES, nullptr);
  auto columns = gui_test::ExpectModal<CImportColumnsDialog>([&](CImportColumnsDialog& dialog) {
    EXPECT_TRUE(TableMutexIsFree());
    mapColumn(dialog, "Email");
    mapColumn(dialog, "Name");
    if (withCity) mapColumn(dialog, "City");
    gui_test::Click(dialog.FindWindow(wxID_OK));
    return dialog.GetReturnCode();
  });
  auto mapEmail = mapDialog(CImportColumnMapDialog::kEmail);
  auto mapName = mapDialog(CImportColumnMapDialog::kFullName);
  auto mapCity = mapDialog(CImportColumnMapDialog::kCustomField);
  // The replace questions are optional: as many come as there are duplicates.
  auto replaceAnswer = replace.Optional();
  {
    wxTestingModalHook hook(__FILE__, __LINE__, "ImportText");
    hook.AddExpectation(from);
    // The opt-in question and the message editor come before the file dialog.
    for (const wxModalExpectation* expectation : afterChoice) hook.AddExpectation(*expectation);
    for (const wxModalExpectation* expectation :
         std::initializer_list<const wxModalExpectation*>{&open, &names, &columns, &mapEmail, &mapName})
      hook.AddExpectation(*expectation);
    if (withCity) hook.AddExpectation(mapCity);
    for (int question = 0; question < 8; ++question) hook.AddExpectation(replaceAnswer);
    if (atEnd != nullptr) hook.AddExpectation(*atEnd);
    page->Import();
    hook.CheckUnmetExpectations();
  }
}

}  // namespace prospects_tab
