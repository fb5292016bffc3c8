// What every address box promises, worked as the user works it: typing the first letters
// of an address of the program's history completes it, and the text the user leaves in
// the box joins the history when the focus goes elsewhere. The box must be shown.
#pragma once

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "Quillora/gui/editor/AddressEdit.h"
#include "Quillora/gui/editor/AddressHistory.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/gui/harness/UserInput.h"

namespace editor_test {

// elsewhere: a control of the same window that the user clicks to leave the box.
inline void ExpectAddressBoxWithHistory(wxTextCtrl* box, wxWindow* elsewhere) {
  ASSERT_NE(dynamic_cast<CAddressEdit*>(box), nullptr) << "a plain text box";
  CAddressHistory::Clear();
  CAddressHistory::Add("carol@example.com");
  gui_test::ClickOn(box);
  gui_test::Type("car");
  EXPECT_TRUE(gui_test::WaitFor([&] { return box->GetValue() == "carol@example.com"; }, 5000)) << box->GetValue();
  box->SetValue("dave@example.org");
  gui_test::ClickOn(elsewhere);
  const auto newest = [] {
    const std::vector<std::string>& addresses = CAddressHistory::GetAddresses();
    return addresses.empty() ? std::string() : addresses.front();
  };
  EXPECT_TRUE(gui_test::WaitFor([&] { return newest() == "dave@example.org"; }, 5000)) << newest();
  CAddressHistory::Clear();
}

}  // namespace editor_test
