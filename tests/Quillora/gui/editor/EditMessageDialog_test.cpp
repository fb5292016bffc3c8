// The modal editor over a caller's message: Cancel leaves the message byte for byte,
// finishing gives the edited one, a predefined recipient stays "%"; and the keys a user
// presses: Esc (at once when nothing changed, else after the closing question), typing
// with completion and Backspace, Ctrl+V in the text body, Enter.
#include "Quillora/gui/editor/EditMessageDialog.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/gui/editor/AddressEdit.h"
#include "Quillora/gui/editor/AddressHistory.h"
#include "Quillora/gui/editor/EditorDialogs.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/editor/MessageEdit.h"
#include "tests/Quillora/gui/editor/EditorTestSupport.h"

namespace {

CMessage StoredReply() {
  CMessage message;
  message.Parse("From: Support <support@example.com>\r\nTo: %\r\nSubject: Your question\r\n"
                "X-Vek-Should-Sign: YES\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n\r\n"
                "Thank you for writing.\r\n");
  return message;
}

wxTextCtrl* Box(wxWindow* window, int id) { return static_cast<wxTextCtrl*>(window->FindWindow(id)); }

// Runs the dialog as the caller does; work(dialog) is what the user does while it is open.
int RunDialog(CEditMessageDialog& dialog, const std::function<void(CEditMessageDialog&)>& work) {
  int result = wxID_NONE;
  wxTEST_DIALOG(result = dialog.ShowModal(), gui_test::ExpectModal<CEditMessageDialog>([&](CEditMessageDialog& shown) {
                  // The hook answers for the modal loop: the dialog is shown as a window.
                  shown.Show();
                  work(shown);
                  const int code = shown.GetReturnCode();
                  shown.Hide();
                  return code == 0 ? wxID_CANCEL : code;
                }));
  return result;
}

// Esc in the dialog as a person presses it.
void PressEscape(CEditMessageDialog& shown) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_ESCAPE;
  shown.GetEventHandler()->ProcessEvent(key);
}

// A stored HTML message, for the body's own edits.
CMessage StoredHtmlReply() {
  CMessage message;
  message.Parse("From: Support <support@example.com>\r\nTo: %\r\nSubject: Your question\r\n"
                "Content-Type: text/html; charset=\"us-ascii\"\r\n\r\n"
                "<html><body><p>Thank you for writing.</p></body></html>\r\n");
  return message;
}

// A stored HTML message whose page breaks the editor's reading of it as first shown (its
// own script makes the markup that the reading asks for throw): the editor cannot tell
// whether the page was edited since.
CMessage StoredHtmlReplyUnreadAtFirst() {
  CMessage message;
  message.Parse("From: Support <support@example.com>\r\nTo: %\r\nSubject: Your question\r\n"
                "Content-Type: text/html; charset=\"us-ascii\"\r\n\r\n"
                "<html><head><script>Object.defineProperty(Element.prototype,'outerHTML',"
                "{get:function(){throw new Error('unreadable');}});</script></head>"
                "<body><p>Thank you for writing.</p></body></html>\r\n");
  return message;
}

// Esc ends an untouched editor at once; after a change (a box, the body, the properties),
// or when whether the page changed cannot be told, it asks first, as the close box does:
// No keeps the editor open with the change, Yes cancels. Either way the caller's message
// stays as it was.
struct EscapeCase {
  const char* name;
  bool html;
  std::function<void(CEditMessageDialog&)> change;  // none: nothing is changed
  bool unreadAtFirst = false;                       // the page of StoredHtmlReplyUnreadAtFirst
};

TEST(EditMessageDialog, EscapeAsksOnlyWhenSomethingWasChanged) {
  const EscapeCase cases[] = {
      {"untouched", false, {}},
      {"untouched page", true, {}},
      {"subject", false, [](CEditMessageDialog& shown) { Box(&shown, IDC_EDITOR_SUBJECT)->SetValue("Changed"); }},
      {"plain body", false, [](CEditMessageDialog& shown) { shown.GetTextBody()->SetValue("Other text"); }},
      {"page", true,
       [](CEditMessageDialog& shown) {
         ASSERT_TRUE(shown.GetScriptRunner()->RunNow("document.body.appendChild(document.createTextNode('More'));"
                                                     "true"));
       }},
      {"page edited, its first reading failed", true,
       [](CEditMessageDialog& shown) {
         ASSERT_TRUE(shown.GetScriptRunner()->RunNow("document.body.appendChild(document.createTextNode('More'));"
                                                     "true"));
       },
       true},
      {"properties", false,
       [](CEditMessageDialog& shown) {
         EditorDialogs().editMessageProperties = [](wxWindow*, CMimeMessageComposer& composer) {
           composer.GetMessage().SetHeader("X-Priority", "1");
           return true;
         };
         shown.RunCommand(ID_EDITOR_PROPERTIES);
         EditorDialogs().editMessageProperties = {};
       }},
  };
  for (const EscapeCase& test : cases) {
    SCOPED_TRACE(test.name);
    CMessage target = test.unreadAtFirst ? StoredHtmlReplyUnreadAtFirst()
                      : test.html        ? StoredHtmlReply()
                                         : StoredReply();
    const std::string before = target.ToString();
    CEditMessageDialog dialog(&target, nullptr);
    const int result = RunDialog(dialog, [&](CEditMessageDialog& shown) {
      if (test.html) {
        // The page as first shown is known once it has loaded.
        ASSERT_TRUE(gui_test::WaitFor([&] { return shown.IsPageLoaded() && !shown.GetScriptRunner()->IsBusy(); },
                                      60000));
        wxTheApp->Yield(true);
      }
      if (!test.change) {
        EXPECT_FALSE(shown.HasChanges());
        PressEscape(shown);  // an unexpected question fails the test
        return;
      }
      test.change(shown);
      EXPECT_TRUE(shown.HasChanges());
      wxTEST_DIALOG(PressEscape(shown), gui_test::ExpectMessageBox(wxID_NO, nullptr));
      EXPECT_EQ(shown.GetReturnCode(), 0) << "No ended the editor";
      wxTEST_DIALOG(PressEscape(shown), gui_test::ExpectMessageBox(wxID_YES, nullptr));
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(target.ToString(), before);
  }
}

TEST(EditMessageDialog, CancelLeavesTheMessageAndSaveGivesTheEditedOne) {
  CMessage target = StoredReply();
  const std::string before = target.ToString();
  {
    CEditMessageDialog dialog(&target, nullptr);
    EXPECT_EQ(dialog.GetMode(), 1);
    const int result = RunDialog(dialog, [](CEditMessageDialog& shown) {
      // Edits of the copy, properties included, then Esc and Yes to its question: Cancel.
      Box(&shown, IDC_EDITOR_SUBJECT)->SetValue("Changed");
      shown.GetComposer().GetMessage().SetHeader("X-Priority", "1");
      EXPECT_EQ(static_cast<wxToolBar*>(shown.FindWindow(IDC_EDITOR_TOP_BAR))->FindById(ID_EDITOR_TEST), nullptr);
      EXPECT_EQ(static_cast<wxToolBar*>(shown.FindWindow(IDC_EDITOR_TOP_BAR))->FindById(ID_EDITOR_FINISH)->GetLabel(),
                "Save && Close");
      EXPECT_EQ(Box(&shown, IDC_EDITOR_TO)->GetValue(), "");
      EXPECT_FALSE(Box(&shown, IDC_EDITOR_TO)->IsEnabled());
      wxTEST_DIALOG(PressEscape(shown), gui_test::ExpectMessageBox(wxID_YES, nullptr));
      gui_test::SaveScreenshot(&shown, "edit-message-dialog");
    });
    EXPECT_EQ(result, wxID_CANCEL);
  }
  EXPECT_EQ(target.ToString(), before);

  // The close box asks, then cancels.
  {
    CEditMessageDialog dialog(&target, nullptr);
    const int result = RunDialog(dialog, [](CEditMessageDialog& shown) {
      Box(&shown, IDC_EDITOR_SUBJECT)->SetValue("Changed");
      wxTEST_DIALOG(shown.Close(), gui_test::ExpectMessageBox(wxID_YES, nullptr));
    });
    EXPECT_EQ(result, wxID_CANCEL);
  }
  EXPECT_EQ(target.ToString(), before);

  // Save && Close: the target is the edited message, parsed from its text; To stays "%".
  {
    CEditMessageDialog dialog(&target, nullptr);
    const int result = RunDialog(dialog, [](CEditMessageDialog& shown) {
      Box(&shown, IDC_EDITOR_SUBJECT)->SetValue("Re: your question");
      shown.GetTextBody()->SetValue("Thanks again.\nBye");
      shown.RunCommand(ID_EDITOR_FINISH);
    });
    EXPECT_EQ(result, wxID_OK);
  }
  EXPECT_EQ(target.GetSubject(), "Re: your question");
  EXPECT_EQ(target.GetTo(), "%");
  EXPECT_EQ(target.GetFrom(), "Support <support@example.com>");
  EXPECT_EQ(target.GetHeader("X-Vek-Should-Sign"), "YES");
  EXPECT_NE(target.GetPlainText().find("Thanks again."), std::string::npos) << target.GetPlainText();
  EXPECT_NE(target.GetPlainText().find("Bye"), std::string::npos);
}

TEST(EditMessageDialog, AddressFormEditsTheToLineAndUsesTheCatalogueGiven) {
  CMessage target = StoredReply();
  CEditMessageDialog dialog(&target, "first@example.com", 0, nullptr);
  auto catalogue = std::make_shared<Engine::CDataFieldsEnumerator>();
  catalogue->AddCustomField("Shoe size");
  dialog.SetDataFieldsEnumerator(catalogue);
  EXPECT_EQ(dialog.GetDataFieldsEnumerator(), catalogue);
  const int result = RunDialog(dialog, [](CEditMessageDialog& shown) {
    EXPECT_EQ(static_cast<wxToolBar*>(shown.FindWindow(IDC_EDITOR_TOP_BAR))->FindById(ID_EDITOR_FINISH)->GetLabel(),
              "Send");
    EXPECT_TRUE(Box(&shown, IDC_EDITOR_TO)->IsEnabled());
    EXPECT_EQ(Box(&shown, IDC_EDITOR_TO)->GetValue(), "first@example.com");
    Box(&shown, IDC_EDITOR_TO)->SetValue("second@example.com");
    shown.RunCommand(ID_EDITOR_FINISH);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(target.GetTo(), "second@example.com");
}

// Real key presses: the X server delivers them to the focused control.
class KeyPathTest : public ::testing::Test {
 protected:
  void TearDown() override { gui_test::Pump(20); }
  void Type(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
      simulator_.Char(*c);
      gui_test::Pump(10);
    }
  }
  void Key(int code, int modifiers = wxMOD_NONE) {
    simulator_.Char(code, modifiers);
    gui_test::Pump(20);
  }
  wxUIActionSimulator simulator_;
};

TEST_F(KeyPathTest, TypingCompletesBackspaceKeepsWhatWasTypedAndEnterFinishes) {
  CAddressHistory::Clear();
  CAddressHistory::Add("annabel@example.com");
  CAddressHistory::Add("anna@example.com");  // newest first: offered first
  CMessage target = StoredReply();
  CEditMessageDialog dialog(&target, "to@example.com", 0, nullptr);
  const int result = RunDialog(dialog, [&](CEditMessageDialog& shown) {
    shown.Raise();
    auto* from = static_cast<CAddressEdit*>(shown.FindWindow(IDC_EDITOR_FROM));
    from->ChangeValue("");
    from->SetFocus();
    ASSERT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == from; })) << "no focus";
    Type("an");
    ASSERT_TRUE(gui_test::WaitFor([&] { return from->GetValue() == "anna@example.com"; })) << from->GetValue();
    long start = 0, end = 0;
    from->GetSelection(&start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, from->GetLastPosition());
    Type("nab");
    ASSERT_TRUE(gui_test::WaitFor([&] { return from->GetValue() == "annabel@example.com"; })) << from->GetValue();
    // Backspace takes the completed tail away and does not complete again.
    Key(WXK_BACK);
    ASSERT_TRUE(gui_test::WaitFor([&] { return from->GetValue() == "annab"; })) << from->GetValue();
    gui_test::Pump(50);
    EXPECT_EQ(from->GetValue(), "annab");
    // The next character completes again.
    Type("e");
    ASSERT_TRUE(gui_test::WaitFor([&] { return from->GetValue() == "annabel@example.com"; })) << from->GetValue();
    // A new address typed into another box joins the history, first, when that box is left.
    auto* cc = static_cast<CAddressEdit*>(shown.FindWindow(IDC_EDITOR_CC));
    cc->SetFocus();
    ASSERT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == cc; }));
    Type("newcomer");  // (the simulator types no shifted symbols such as "@")
    from->SetFocus();
    ASSERT_TRUE(gui_test::WaitFor([&] { return CAddressHistory::GetAddresses().front() == "newcomer"; }));
    cc->ChangeValue("");
    Key(WXK_END);
    // Enter outside the body finishes the message.
    Key(WXK_RETURN);
    gui_test::WaitFor([&] { return shown.GetReturnCode() == wxID_OK; });
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(target.GetFrom(), "annabel@example.com");
  // Known addresses kept their places.
  EXPECT_EQ(CAddressHistory::GetAddresses(),
            (std::vector<std::string>{"newcomer", "anna@example.com", "annabel@example.com"}));
}

TEST_F(KeyPathTest, CtrlVPastesPlainTextAndCtrlShiftVIsTheBoxs) {
  CMessage target = StoredReply();
  CEditMessageDialog dialog(&target, nullptr);
  RunDialog(dialog, [&](CEditMessageDialog& shown) {
    shown.Raise();
    CMessageEdit* body = shown.GetTextBody();
    ASSERT_NE(body, nullptr);
    body->SetValue("Hello ");
    body->SetFocus();
    body->SetInsertionPointEnd();
    ASSERT_TRUE(gui_test::WaitFor([&] { return wxWindow::FindFocus() == body; }));
    // Formatted text on the clipboard, with a plain form beside it.
    {
      wxClipboardLocker locker;
      ASSERT_FALSE(!locker);
      auto* both = new wxDataObjectComposite;
      both->Add(new wxHTMLDataObject("<b>bold</b> words"), true);
      both->Add(new wxTextDataObject("bold words"));
      wxTheClipboard->SetData(both);
    }
    Key('V', wxMOD_CONTROL);
    ASSERT_TRUE(gui_test::WaitFor([&] { return body->GetValue() == "Hello bold words"; })) << body->GetValue();
    // Nothing of the formatting came along: the text has no bold run.
    wxRichTextAttr style;
    ASSERT_TRUE(body->GetStyle(8, style));
    EXPECT_NE(style.GetFontWeight(), wxFONTWEIGHT_BOLD);
    // One step undoes the whole paste.
    body->Undo();
    EXPECT_EQ(body->GetValue(), "Hello ");

    // The right-click menu: with nothing selected, Cut, Copy and Delete are off.
    std::unique_ptr<wxMenu> menu = body->MakeContextMenu();
    EXPECT_FALSE(menu->IsEnabled(wxID_CUT));
    EXPECT_FALSE(menu->IsEnabled(wxID_COPY));
    EXPECT_FALSE(menu->IsEnabled(wxID_DELETE));
    EXPECT_TRUE(menu->IsEnabled(wxID_PASTE));
    body->SetSelection(0, 5);
    menu = body->MakeContextMenu();
    EXPECT_TRUE(menu->IsEnabled(wxID_CUT));
    EXPECT_TRUE(menu->IsEnabled(wxID_DELETE));

    // Ctrl+V with no box focused pastes into the body all the same.
    body->SetValue("Again ");
    body->SetInsertionPointEnd();
    shown.SetFocusIgnoringChildren();
    if (gui_test::WaitFor([&] { return wxWindow::FindFocus() == &shown || wxWindow::FindFocus() == nullptr; }, 5000)) {
      wxKeyEvent ctrlV(wxEVT_CHAR_HOOK);
      ctrlV.m_keyCode = 'V';
      ctrlV.m_controlDown = true;
      ctrlV.SetEventObject(&shown);
      shown.ProcessWindowEvent(ctrlV);
      EXPECT_EQ(body->GetValue(), "Again bold words");
    }

    // Ctrl+Shift+V is not ours: the box does with it what it does, and it is no paste of ours.
    body->SetValue("x");
    body->SetInsertionPointEnd();
    Key('V', wxMOD_CONTROL | wxMOD_SHIFT);
    gui_test::Pump(100);
    EXPECT_EQ(body->GetValue().Find("bold words"), wxNOT_FOUND) << body->GetValue();
    shown.EndWindow(wxID_CANCEL);
  });
}

}  // namespace
