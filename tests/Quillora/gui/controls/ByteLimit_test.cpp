// Text boxes held to a number of UTF-8 bytes, one-line and multi-line: a change in the
// middle of the text keeps the text after the caret and as much of what went in before it
// as fits; a text that the program puts in, too long by itself, loses its end; the caret
// stays after what was kept.
#include "Quillora/gui/controls/ByteLimit.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

TEST(ByteLimit, KeepsTheTextAroundAChangeAndAsMuchOfTheChangeAsFits) {
  auto* dialog = new wxDialog(nullptr, wxID_ANY, "Boxes");
  dialog->Show();
  const std::string oe = "\xC3\xB6", cjk = "\xE5\xB1\xB1";
  for (const long style : {0L, static_cast<long>(wxTE_MULTILINE)}) {
    SCOPED_TRACE(style == 0 ? "one line" : "multi-line");
    auto* box = new wxTextCtrl(dialog, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style);
    HoldBoxToBytes(*box, 10);
    // "ab|yz" (caret after "ab"), then three CJK characters: 4 bytes used, 6 left, two fit.
    box->ChangeValue("abyz");
    box->SetInsertionPoint(2);
    box->WriteText(ToWxString(cjk + cjk + cjk));
    const wxString expected = ToWxString("ab" + cjk + cjk + "yz");
    EXPECT_TRUE(gui_test::WaitFor([&] { return box->GetValue() == expected; }, 5000)) << ToUtf8(box->GetValue());
    EXPECT_EQ(box->GetInsertionPoint(), 4);
    // The program's own text of 12 bytes with the caret at its start: its end goes.
    box->SetValue(ToWxString(oe + oe + oe + oe + oe + oe));
    box->SetInsertionPoint(0);
    EXPECT_TRUE(CutBoxToBytes(*box, 10));
    EXPECT_EQ(ToUtf8(box->GetValue()), oe + oe + oe + oe + oe);
    EXPECT_FALSE(CutBoxToBytes(*box, 10));  // a text that fits is left alone
    box->Destroy();
  }
  dialog->Destroy();
  gui_test::Pump(20);
}

}  // namespace
