// The editor window on files: messages, pages with pictures and texts opened, shown,
// saved and read back by the message library; the body modes, caption, placement,
// tool states, closing, and the window's folder.
#include "Quillora/gui/editor/MessageEditorWindow.h"

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/editor/MessageEdit.h"
#include "tests/Quillora/gui/editor/EditorTestSupport.h"

namespace fs = std::filesystem;
using editor_test::ReadFile;
using editor_test::WriteFile;

namespace {

// Every test here works through window_, host_ and files_, which come from the base fixture. The
// helpers below add control lookup by id and file dialogs that are answered without a user.
class EditorFilesTest : public editor_test::EditorWindowTest {
 protected:
  // The cast is unchecked, so the id must belong to a text box. The same holds for Bar and List
  // with their own control types.
  wxTextCtrl* Box(int id) { return static_cast<wxTextCtrl*>(window_->FindWindow(id)); }
  wxToolBar* Bar(int id) { return static_cast<wxToolBar*>(window_->FindWindow(id)); }
  wxChoice* List(int id) { return static_cast<wxChoice*>(window_->FindWindow(id)); }

  void OpenFile(const fs::path& path) {
    // wxTEST_DIALOG answers the modal file dialog with the given path and fails the test if the
    // dialog never appears. The path goes in whole, so the dialog's own folder does not matter.
    wxTEST_DIALOG(window_->RunCommand(ID_EDITOR_OPEN), wxExpectModal<wxFileDialog>(ToWxString(path.string())));
    // The wait lets callers query the body as soon as this returns.
    WaitForBody();
  }
  // There is no wait here: callers read the file straight after, so the save has to be finished
  // when the command returns.
  void SaveFile(const fs::path& path) {
    wxTEST_DIALOG(window_->RunCommand(ID_EDITOR_SAVE_AS), wxExpectModal<wxFileDialog>(ToWxString(path.string())));
  }
  // The page and its picture in the test's folder.
  fs::path WritePage() {
    // The width of 9 is what the tests later expect from naturalWidth, which tells a loaded
    // picture from one that failed to load (width 0).
    editor_test::WritePicture(files_ / "logo.png", 9, 7);
    const fs::path page = files_ / "offer.htm";
    // The picture is named by a relative path, so it shows only if the window resolves it against
    // the right folder. The ids "t" and "logo" are the handles the scripts use later.
    WriteFile(page, "<html><head><title>Offer</title></head><body><p id=\"t\">Hello <b>world</b></p>"
                    "<p><img id=\"logo\" src=\"logo.png\" alt=\"logo\"></p></body></html>");
    return page;
  }
};

// One long round trip: page to message, message to page, then a text. Each stage opens or compares
// what an earlier one wrote, so the order of the blocks matters.
TEST_F(EditorFilesTest, MessagesPagesAndTextsOpenShowAndSaveBack) {
  window_ = new CMessageEditorWindow(0, &host_, nullptr);
  window_->Show();
  WaitForBody();

  // A page with a picture: shown with the picture taken from the window's folder.
  OpenFile(WritePage());
  ASSERT_EQ(window_->GetBodyMode(), 0);
  // The picture loads after the page itself, so its width is polled instead of read once.
  ASSERT_TRUE(gui_test::WaitFor([&] { return Script("document.getElementById('logo').naturalWidth") == "9"; }));
  EXPECT_EQ(Script("document.getElementById('t').textContent"), "Hello world");
  // Script returns its result as text. An index of "0" means the address begins with the window's
  // folder, so the picture is not read from its place beside the page.
  EXPECT_EQ(Script("document.getElementById('logo').src.indexOf('file://" + window_->GetFolder() + "/')"), "0");

  // Edited and saved as a message; the library reads headers, body and picture back.
  Box(IDC_EDITOR_FROM)->SetValue("Sales <sales@example.com>");
  // The literal is split before "e" because a hex escape takes every hex digit that follows:
  // "\x9Fe" would be read as one escape and not as the byte 9F and a letter.
  Box(IDC_EDITOR_SUBJECT)->SetValue(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e"));
  Box(IDC_EDITOR_CC)->SetValue("cc@example.com");
  Box(IDC_EDITOR_REPLY_TO)->SetValue("reply@example.com");
  // Only "Hello" is selected, so the italic tag must enclose that word and leave the bold "world"
  // outside it.
  Select("#t", "Hello");
  Script("document.execCommand('italic',false,null)");
  // The upper-case extension checks that the file type is recognised whatever its case.
  SaveFile(files_ / "saved.EML");
  CMimeMessage saved;
  ASSERT_TRUE(saved.LoadFromFile((files_ / "saved.EML").string()));
  EXPECT_EQ(saved.GetFrom(), "Sales <sales@example.com>");
  EXPECT_EQ(saved.GetSubject(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(saved.GetCC(), "cc@example.com");
  EXPECT_EQ(saved.GetReplyTo(), "reply@example.com");
  EXPECT_NE(saved.GetBody().find("<i>Hello</i>"), std::string::npos) << saved.GetBody();
  CMimeEntityPtr picture = CMimeMessage::FindPart(saved.GetRoot(), "image", "png", true);
  ASSERT_FALSE(picture.IsEmpty());
  // Inside a message the body has to name the picture by its content id, since a path into the
  // window's folder would mean nothing to the reader of the mail.
  EXPECT_NE(saved.GetBody().find("cid:" + picture->GetContentId()), std::string::npos);
  picture->SaveContentToFile((files_ / "extracted.png").string());
  // Comparing the bytes shows that the picture was embedded unchanged and not encoded anew.
  EXPECT_EQ(ReadFile(files_ / "extracted.png"), ReadFile(files_ / "logo.png"));

  // The message opened again shows what was saved.
  window_->GetComposer().Clear();
  window_->ShowMessage();
  WaitForBody();
  OpenFile(files_ / "saved.EML");
  EXPECT_EQ(Box(IDC_EDITOR_FROM)->GetValue(), "Sales <sales@example.com>");
  EXPECT_EQ(Box(IDC_EDITOR_REPLY_TO)->GetValue(), "reply@example.com");
  // The title is made of the subject, then the kind of window and the body mode in brackets.
  EXPECT_EQ(window_->GetTitle(), wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e - Message (Html)"));
  EXPECT_TRUE(gui_test::WaitFor([&] { return Script("document.getElementById('logo').naturalWidth") == "9"; }));
  EXPECT_EQ(Script("document.querySelector('#t i').textContent"), "Hello");

  // Saved as a page: the picture goes into the folder beside it.
  SaveFile(files_ / "copy.html");
  EXPECT_NE(ReadFile(files_ / "copy.html").find("Hello"), std::string::npos);
  ASSERT_TRUE(fs::is_directory(files_ / "copy_files"));
  // The distance from a directory iterator to the default one, which marks the end, counts the
  // entries: one picture in the page gives exactly one file.
  EXPECT_EQ(std::distance(fs::directory_iterator(files_ / "copy_files"), fs::directory_iterator()), 1);

  // A text: plain-text body, saved back as it stands.
  WriteFile(files_ / "note.txt", "First line\nsecond line & <more>\n");
  OpenFile(files_ / "note.txt");
  // Body mode 0 is HTML and 1 is plain text. The format list uses the same numbers for its items,
  // as the check of its selection shows.
  ASSERT_EQ(window_->GetBodyMode(), 1);
  // The box keeps no empty last paragraph: the final line break is not shown.
  EXPECT_EQ(window_->GetTextBody()->GetValue(), "First line\nsecond line & <more>");
  EXPECT_EQ(List(IDC_EDITOR_FORMAT_LIST)->GetSelection(), 1);
  // With the final line break gone, the new word joins the last line as "<more>third". The two
  // searches below therefore look for the pieces and not for whole lines.
  window_->GetTextBody()->AppendText("third");
  SaveFile(files_ / "note-copy.txt");
  const std::string text = ReadFile(files_ / "note-copy.txt");
  EXPECT_NE(text.find("second line & <more>"), std::string::npos) << text;
  EXPECT_NE(text.find("third"), std::string::npos) << text;
}

// The same rule for both directions: an extension the window does not know gives a message box,
// and neither the open message nor the disk changes.
TEST_F(EditorFilesTest, UnknownExtensionsOpenAndWriteNothing) {
  OpenPage("<html><body><p id=\"t\">Kept</p></body></html>");
  // The content is laid out like a mail message, so a refusal shows that the extension decides and
  // not what is inside.
  WriteFile(files_ / "letter.doc", "From: x@example.com\r\n\r\nother\r\n");
  // The expected dialogs are listed in the order they must appear: first the file dialog, then the
  // message box that reports the refusal.
  wxTEST_DIALOG(window_->RunCommand(ID_EDITOR_OPEN), wxExpectModal<wxFileDialog>(ToWxString((files_ / "letter.doc").string())),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Unrecognized file type. Unable to open.");
                }));
  EXPECT_EQ(Script("document.getElementById('t').textContent"), "Kept");
  wxTEST_DIALOG(window_->RunCommand(ID_EDITOR_SAVE_AS), wxExpectModal<wxFileDialog>(ToWxString((files_ / "out.doc").string())),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Unrecognized file type. Unable to save.");
                }));
  EXPECT_FALSE(fs::exists(files_ / "out.doc"));
  // The one entry left is letter.doc, so the refused save did not leave a partial file under
  // another name either.
  EXPECT_EQ(std::distance(fs::directory_iterator(files_), fs::directory_iterator()), 1);
}

TEST_F(EditorFilesTest, FormatChangesAskOnlyWhenSomethingWouldBeLost) {
  // A new message is a blank page: switching to plain text asks nothing.
  window_ = new CMessageEditorWindow(0, &host_, nullptr);
  window_->Show();
  WaitForBody();
  EXPECT_EQ(window_->GetTitle(), "Untitled - Message (Html)");
  wxChoice* formats = List(IDC_EDITOR_FORMAT_LIST);
  // Setting the selection from code raises no event, so the helper builds the choice event a
  // user's pick would send and hands it to the list.
  auto choose = [&](int item) {
    formats->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, IDC_EDITOR_FORMAT_LIST);
    event.SetInt(item);
    event.SetEventObject(formats);
    formats->GetEventHandler()->ProcessEvent(event);
    WaitForBody();
  };
  // This call is not wrapped in wxTEST_DIALOG because no question is expected, so no answer is
  // prepared for one.
  choose(1);
  ASSERT_EQ(window_->GetBodyMode(), 1);
  EXPECT_EQ(window_->GetTitle(), "Untitled - Message (Plain Text)");

  // Plain text has no formatting: the style tools and lists are off; cut, copy, paste and
  // the data field stay on.
  for (const int tool : {ID_FORMAT_BOLD, ID_FORMAT_COLOUR, ID_FORMAT_LINK, ID_FORMAT_TABLE, ID_FORMAT_PICTURE,
                         ID_FORMAT_INDENT, ID_FORMAT_LINE, ID_FORMAT_BULLETS})
    EXPECT_FALSE(window_->IsBodyToolEnabled(tool)) << tool;
  // These commands need no formatting, so they must survive the switch that turns the others off.
  for (const int tool : {ID_FORMAT_CUT, ID_FORMAT_COPY, ID_FORMAT_PASTE, ID_EDITOR_DATA_FIELD})
    EXPECT_TRUE(window_->IsBodyToolEnabled(tool)) << tool;
  EXPECT_FALSE(List(IDC_EDITOR_FONT_LIST)->IsEnabled());
  EXPECT_FALSE(List(IDC_EDITOR_SIZE_LIST)->IsEnabled());
  gui_test::SaveScreenshot(window_, "editor-plain-default");
  // The window keeps this smallest size from here on, which is why the HTML screenshot further
  // down is also taken at the minimum.
  window_->SetSize(window_->GetMinSize());
  gui_test::SaveScreenshot(window_, "editor-plain-minimum");

  // Back to HTML never asks; the text becomes the page.
  window_->GetTextBody()->SetValue("Dear reader");
  choose(0);
  ASSERT_EQ(window_->GetBodyMode(), 0);
  // Tools that the plain-text mode turned off have to come back with HTML, not just the body.
  EXPECT_TRUE(window_->IsBodyToolEnabled(ID_FORMAT_BOLD));
  EXPECT_TRUE(List(IDC_EDITOR_FONT_LIST)->IsEnabled());
  EXPECT_NE(Script("document.body.textContent").find("Dear reader"), std::string::npos);
  gui_test::SaveScreenshot(window_, "editor-html-minimum");

  // Real content asks; No keeps HTML and the list on "HTML".
  wxTEST_DIALOG(choose(1), gui_test::ExpectMessageBox(wxID_NO, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(),
                            "Changing the formatting of this message from HTML removes all current formatting.\n\n"
                            "Are you sure you want to do this?");
                }));
  EXPECT_EQ(window_->GetBodyMode(), 0);
  // The helper had already moved the list to item 1 before sending the event, so after a No the
  // window itself must put it back to 0.
  EXPECT_EQ(formats->GetSelection(), 0);
  wxTEST_DIALOG(choose(1), gui_test::ExpectMessageBox(wxID_YES, nullptr));
  EXPECT_EQ(window_->GetBodyMode(), 1);
  EXPECT_NE(window_->GetTextBody()->GetValue().Find("Dear reader"), wxNOT_FOUND);
}

// Each case after the first spoils one of the values with -32000. One bad value must discard the
// whole placement, including a width and height that are good by themselves.
TEST_F(EditorFilesTest, PlacementIsRestoredOnlyWhenWhole) {
  const struct {
    int left, top, width, height;
    bool restored;
  } cases[] = {{40, 30, 700, 500, true}, {40, -32000, 700, 500, false}, {-32000, 30, 700, 500, false},
               {40, 30, 700, -32000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    // The settings are written before the window is made, because its size is checked straight
    // after construction, without showing it.
    WriteIntSetting(c.left, "Message Editor", "Left");
    WriteIntSetting(c.top, "Message Editor", "Top");
    WriteIntSetting(c.width, "Message Editor", "Width");
    WriteIntSetting(c.height, "Message Editor", "Height");
    auto* window = new CMessageEditorWindow(1, &host_, nullptr);
    // Both sides are truth values. For top -32000 the stored 700 by 500 is valid, yet the window
    // must not take it, so the comparison has to give false.
    EXPECT_EQ(window->GetSize() == wxSize(700, 500), c.restored) << window->GetSize().x;
    // Leaving writes the placement (all four values).
    window->SetSize(10, 20, 650, 450);
    // Deleting directly runs the destructor at once, while Destroy on a top-level window is put
    // off until the program is idle and the settings below would be read too early.
    delete window;
    // The fallback of 0 differs from the expected value, so a setting that was never written fails
    // the check.
    EXPECT_EQ(ReadIntSetting("Message Editor", "Top", 0), 20);
    EXPECT_EQ(ReadIntSetting("Message Editor", "Height", 0), 450);
  }
}

TEST_F(EditorFilesTest, ToolsFollowTheOwnerAndTheRecipient) {
  // An owner without tests: no Test tool. The attachments tool is never there, yet its
  // command still reaches the attachments dialog.
  host_.canTest = false;
  CMimeMessageComposer composer(CMimeMessage(), CMimeMessageComposer::RecipientPredefined(""));
  Open(composer);
  wxToolBar* top = Bar(IDC_EDITOR_TOP_BAR);
  EXPECT_EQ(top->FindById(ID_EDITOR_TEST), nullptr);
  EXPECT_EQ(top->FindById(ID_EDITOR_ATTACHMENTS), nullptr);
  EXPECT_NE(top->FindById(ID_EDITOR_FINISH), nullptr);
  EXPECT_EQ(top->FindById(ID_EDITOR_FINISH)->GetLabel(), "Send");
  int attachmentsOpened = 0;
  // EditorDialogs holds replaceable functions, so a counter can stand in for the real dialog and
  // nothing modal opens.
  EditorDialogs().editAttachments = [&](wxWindow*, CMimeMessage&) { ++attachmentsOpened; };
  window_->RunCommand(ID_EDITOR_ATTACHMENTS);
  EXPECT_EQ(attachmentsOpened, 1);
  // A recipient the program fills in: the To box is empty and off, and so is "To...".
  EXPECT_EQ(Box(IDC_EDITOR_TO)->GetValue(), "");
  EXPECT_FALSE(Box(IDC_EDITOR_TO)->IsEnabled());
  EXPECT_FALSE(window_->FindWindow(IDC_EDITOR_TO_BUTTON)->IsEnabled());
  // The second half opens another window through the same window_, so the first one is sent away
  // before that.
  window_->Destroy();

  // An owner with tests; a broadcast to autoresponders: "To..." chooses them, keeping the
  // inbox flag.
  host_.canTest = true;
  CMimeMessageComposer lists(CMimeMessage(), CMimeMessageComposer::RecipientMailingLists({"Sales"}, true));
  Open(lists);
  EXPECT_NE(Bar(IDC_EDITOR_TOP_BAR)->FindById(ID_EDITOR_TEST), nullptr);
  EXPECT_FALSE(Box(IDC_EDITOR_TO)->IsEnabled());
  ASSERT_TRUE(window_->FindWindow(IDC_EDITOR_TO_BUTTON)->IsEnabled());
  EditorDialogs().chooseTargets = [](wxWindow*, const CMimeMessageComposer::RecipientMailingLists& current) {
    // The chooser must be given the present choice, which is the single list "Sales", and not an
    // empty one.
    EXPECT_EQ(current.GetListCount(), 1u);
    return std::optional(CMimeMessageComposer::RecipientMailingLists({"Support", "Sales"}, false));
  };
  gui_test::Click(window_->FindWindow(IDC_EDITOR_TO_BUTTON));
  // The caller owns the returned recipient, hence the unique_ptr.
  const std::unique_ptr<CMimeMessageComposer::Recipient> chosen(window_->GetComposer().GetRecipient());
  auto* chosenLists = dynamic_cast<CMimeMessageComposer::RecipientMailingLists*>(chosen.get());
  ASSERT_NE(chosenLists, nullptr);
  EXPECT_EQ(chosenLists->GetListCount(), 2u);
  EXPECT_EQ(chosenLists->GetListName(0), "Support");
  // The chooser returned false for this flag, so true can only have been carried over from the
  // recipient the window was opened with.
  EXPECT_TRUE(chosenLists->IsInboxTest());
  EXPECT_EQ(Box(IDC_EDITOR_TO)->GetValue(), ToWxString(chosenLists->GetDisplayText()));

  // Test sends the confirmed message to the owner's test.
  Box(IDC_EDITOR_FROM)->SetValue("sales@example.com");
  window_->RunCommand(ID_EDITOR_TEST);
  // The host records tests and real sends apart: one entry here and none in sent shows that Test
  // does not send the message.
  EXPECT_EQ(host_.tested.size(), 1u);
  EXPECT_TRUE(host_.sent.empty());
}

TEST_F(EditorFilesTest, ClosingAsksAndLeavesNoFolderBehind) {
  OpenPage("<html><body><p>x</p></body></html>");
  // The path is copied now because the window that knows it will be gone when the folder is
  // checked.
  const fs::path folder = window_->GetFolder();
  ASSERT_TRUE(fs::is_directory(folder));
  const fs::path outside = files_ / "outside";
  fs::create_directories(outside);
  WriteFile(outside / "keep.txt", "keep");
  // The link leads out of the window's folder. The clean-up must remove the link itself and not
  // follow it, or it would delete keep.txt.
  fs::create_directory_symlink(outside, folder / "planted");

  // Esc in the stand-alone window asks, like the close box; No keeps it open and shown.
  wxTEST_DIALOG(window_->GetEventHandler()->ProcessEvent(*[] {
                  // The event is static so that the pointer returned by the lambda still points to
                  // a live object when it is dereferenced outside.
                  static wxKeyEvent key(wxEVT_CHAR_HOOK);
                  key.m_keyCode = WXK_ESCAPE;
                  return &key;
                }()),
                gui_test::ExpectMessageBox(wxID_NO, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), "Are you sure you want to close this window?");
                }));
  // An assertion and not an expectation, because the lines below use the window.
  ASSERT_TRUE(window_);
  EXPECT_TRUE(window_->IsShown());
  EXPECT_EQ(host_.closed, 0);

  wxTEST_DIALOG(window_->Close(), gui_test::ExpectMessageBox(wxID_YES, nullptr));
  EXPECT_EQ(host_.closed, 1);
  // Closing destroys the window later, from the event loop. window_ becomes null at that moment,
  // so the test pumps events until it does.
  gui_test::WaitFor([&] { return !window_; });
  EXPECT_FALSE(window_);
  // symlink_status does not follow links, so even a broken link left at this path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
}

TEST_F(EditorFilesTest, DataFieldsGoToTheBodyAndTheSubject) {
  OpenPage("<html><body><p id=\"t\">Dear , welcome</p></body></html>");
  // The picker is replaced by one that always returns the same field. The body and the subject
  // both go through it.
  EditorDialogs().pickDataField = [](wxWindow*, const DataFieldsPtr& catalogue) {
    EXPECT_GT(catalogue->GetCount(), 0u);
    return std::optional<std::string>("$(To-First-Name)");
  };
  // Offset 5 is just after "Dear ", so the field must land before the comma.
  Caret("#t", 5);
  window_->RunCommand(ID_EDITOR_DATA_FIELD);
  EXPECT_EQ(Script("document.getElementById('t').textContent"), "Dear $(To-First-Name), welcome");

  wxTextCtrl* subject = Box(IDC_EDITOR_SUBJECT);
  subject->SetValue("Hello NAME!");
  // "Hello " takes positions 0 to 5 and NAME 6 to 9. The end, 10, is exclusive, so the field
  // replaces NAME and leaves the "!".
  subject->SetSelection(6, 10);
  gui_test::Click(window_->FindWindow(IDC_EDITOR_FIELD_BUTTON));
  EXPECT_EQ(subject->GetValue(), "Hello $(To-First-Name)!");
  EXPECT_EQ(window_->GetTitle(), "Hello $(To-First-Name)! - Message (Html)");
}

}  // namespace
