// The formatting tools on the live page, asserted on the document's structure: styles,
// alignment, lists, indents, line, font, size, colour, links, tables and pictures.
#include "Quillora/gui/editor/FormattingCommands.h"

#include <wx/choice.h>
#include <wx/filedlg.h>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "tests/Quillora/gui/editor/EditorTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs the formatting tools in a shown editor window and reads the result back from the page by
// script. A test opens a page, puts the caret or a selection in it, and then runs a tool by its id
// or picks from a toolbar list. The selection has to come first, because the tools work on
// whatever the page has selected at that moment. Where a tool would ask the user something, the
// test puts its own function into the shared EditorDialogs, which the base class resets after the
// test, or answers the modal dialog through wxWidgets' test hook.
class FormattingTest : public editor_test::EditorWindowTest {
 protected:
  // Picks an item as a user would. SetStringSelection changes the list without sending an event,
  // so the choice event is built and processed here; without it the page would not hear of the new
  // value. The handler has run by the time this returns.
  void Choose(int listId, const wxString& item) {
    auto* list = static_cast<wxChoice*>(window_->FindWindow(listId));
    ASSERT_TRUE(list->SetStringSelection(item)) << item;
    wxCommandEvent event(wxEVT_CHOICE, listId);
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
  }
  wxString ListText(int listId) { return static_cast<wxChoice*>(window_->FindWindow(listId))->GetStringSelection(); }
};

TEST_F(FormattingTest, StylesAlignmentListsIndentsAndLineChangeTheDocument) {
  // The paragraphs keep the groups of tools apart: a takes the styles, b the alignment and later
  // the line, c the lists, d the indents.
  OpenPage("<html><body><p id=\"a\">alpha beta</p><p id=\"b\">gamma</p><p id=\"c\">delta</p>"
           "<p id=\"d\">epsilon</p></body></html>");
  const struct {
    int tool;
    const char* word;
    const char* check;  // answers the word that the new element holds
  } styles[] = {
      {ID_FORMAT_BOLD, "beta", "document.querySelector('#a b, #a strong').textContent"},
      {ID_FORMAT_ITALIC, "alpha", "document.querySelector('#a i, #a em').textContent"},
      {ID_FORMAT_UNDERLINE, "alpha", "document.querySelector('#a u').textContent"},
  };
  // The styles pile up on one paragraph: "alpha" is made italic and then underlined as well, and
  // must still be found whole inside the underline element.
  for (const auto& c : styles) {
    SCOPED_TRACE(c.tool);
    Select("#a", c.word);
    window_->RunCommand(c.tool);
    EXPECT_EQ(Script(c.check), c.word);
  }
  EXPECT_EQ(Script("document.getElementById('a').textContent"), "alpha beta");

  // Alignment of the paragraph the caret is in.
  const struct {
    int tool;
    const char* align;
  } alignments[] = {{ID_FORMAT_CENTER, "center"}, {ID_FORMAT_ALIGN_RIGHT, "right"}, {ID_FORMAT_ALIGN_LEFT, "left"}};
  // Left comes last, so it has to undo the right alignment and cannot pass merely because text
  // starts out on the left.
  for (const auto& c : alignments) {
    Caret("#b", 2);
    window_->RunCommand(c.tool);
    // Climbs from the caret to the nearest block element and asks for its computed style, so the
    // check holds whether the alignment was set on the paragraph or on an element around it.
    EXPECT_EQ(Script("(function(){var n=getSelection().anchorNode;var e=n.nodeType==1?n:n.parentElement;"
                     "while(e&&getComputedStyle(e).display!='block')e=e.parentElement;return getComputedStyle(e).textAlign;})()"),
              c.align);
  }

  // Lists: bullets, then numbering, around the caret's paragraph.
  Caret("#c", 1);
  window_->RunCommand(ID_FORMAT_BULLETS);
  EXPECT_EQ(Script("(function(){var l=document.querySelectorAll('ul li');return l.length+':'+l[0].textContent;})()"),
            "1:delta");
  // The caret is still in the list item, so numbering must turn the bullet list into a numbered
  // one; a count of 0 for ul rules out one list nested in the other.
  window_->RunCommand(ID_FORMAT_NUMBERING);
  EXPECT_EQ(Script("document.querySelectorAll('ul').length+':'+document.querySelector('ol li').textContent"), "0:delta");

  // Indent moves the paragraph in; outdent takes it back.
  auto indentOf = [&] {
    // Finds the text node by its words, because indenting may wrap or replace the elements around
    // it. The 9 asks XPath for the first matching node in document order. The answer is the left
    // edge in whole pixels.
    return Script("(function(){var t=document.evaluate(\"//text()[.='epsilon']\",document,null,9,null).singleNodeValue;"
                  "return Math.round(t.parentElement.getBoundingClientRect().left);})()");
  };
  const std::string before = indentOf();
  Caret("#d", 3);
  window_->RunCommand(ID_FORMAT_INDENT);
  EXPECT_GT(std::stoi(indentOf()), std::stoi(before));
  Caret("#d", 3);
  window_->RunCommand(ID_FORMAT_OUTDENT);
  EXPECT_EQ(indentOf(), before);

  // A horizontal line at the caret.
  EXPECT_EQ(Script("document.querySelectorAll('hr').length"), "0");
  // Five characters in is the end of "gamma".
  Caret("#b", 5);
  window_->RunCommand(ID_FORMAT_LINE);
  EXPECT_EQ(Script("document.querySelectorAll('hr').length"), "1");
}

TEST_F(FormattingTest, FontSizeAndColourFromTheListsAndTheColourDialog) {
  OpenPage("<html><body><p id=\"a\">plain words here</p><p id=\"b\"><font face=\"Courier New\" size=\"5\">sized</font></p>"
           "</body></html>");
  auto* fonts = static_cast<wxChoice*>(window_->FindWindow(IDC_EDITOR_FONT_LIST));
  ASSERT_GT(fonts->GetCount(), 0u);
  // A family of the machine's own (generic names such as "System-ui" come back changed).
  wxString face = fonts->GetString(0);
  // Takes the first of these families that the list offers, and otherwise stays with the list's
  // first entry.
  for (const char* known : {"DejaVu Serif", "DejaVu Sans Mono", "Lato", "Liberation Mono"}) {
    if (fonts->FindString(known) != wxNOT_FOUND) {
      face = known;
      break;
    }
  }

  Select("#a", "words");
  Choose(IDC_EDITOR_FONT_LIST, face);
  // The page may report the family in quotes, which the list's entries do not have, so the answer
  // is normalised before the comparison.
  EXPECT_EQ(ToWxString(NormalizeFontName(Script("document.queryCommandValue('fontName')"))), face);
  // Only an expression for now: it yields the element directly around the text "words", and the
  // next check appends its own call to it.
  const std::string wordsElement =
      "(function(){var w=document.createTreeWalker(document.getElementById('a'),NodeFilter.SHOW_TEXT);var t;"
      "while((t=w.nextNode()))if(t.data=='words')return t.parentElement;})()";
  EXPECT_EQ(Script(wordsElement + ".closest('[face]').getAttribute('face')"), ToUtf8(face));

  // Size 3 after 5: the words get the size 3 exactly.
  Choose(IDC_EDITOR_SIZE_LIST, "5");
  EXPECT_EQ(Script("document.queryCommandValue('fontSize')"), "5");
  Choose(IDC_EDITOR_SIZE_LIST, "3");
  EXPECT_EQ(Script("document.queryCommandValue('fontSize')"), "3");
  // Size 3 is the browser's normal size, so the words must measure the same as their paragraph,
  // which was left unsized.
  EXPECT_EQ(Script("getComputedStyle(getSelection().anchorNode.parentElement).fontSize"),
            Script("getComputedStyle(document.getElementById('a')).fontSize"));

  // The colour choice starts on the current colour (black text) and writes the choice.
  wxColour offered;
  // Stands in for the colour dialog: it notes the colour it was opened with and answers 12 AB EF,
  // which the page reports in decimal as 18, 171, 239.
  EditorDialogs().chooseColour = [&](wxWindow*, const wxColour& current) {
    offered = current;
    return std::optional(wxColour(0x12, 0xAB, 0xEF));
  };
  window_->RunCommand(ID_FORMAT_COLOUR);
  EXPECT_EQ(offered, wxColour(0, 0, 0));
  EXPECT_EQ(Script("document.queryCommandValue('foreColor')"), "rgb(18, 171, 239)");
  // Asks the element around the words itself, since the command value above speaks only for the
  // current selection.
  EXPECT_EQ(Script("(function(){var w=document.createTreeWalker(document.getElementById('a'),NodeFilter.SHOW_TEXT);var t;"
                   "while((t=w.nextNode()))if(t.data=='words')return getComputedStyle(t.parentElement).color;return t;})()"),
            "rgb(18, 171, 239)") << Script("document.getElementById('a').innerHTML");

  // The lists follow the caret through the page's selection messages.
  const int reports = window_->GetSelectionReports();
  Caret("#b", 2);
  ASSERT_TRUE(gui_test::WaitFor([&] { return window_->GetSelectionReports() > reports && ListText(IDC_EDITOR_SIZE_LIST) == "5"; }))
      << ListText(IDC_EDITOR_SIZE_LIST);
  // The font can be compared only where the list holds Courier New, which depends on the machine.
  if (fonts->FindString("Courier New") != wxNOT_FOUND) {
    EXPECT_EQ(ListText(IDC_EDITOR_FONT_LIST), "Courier New");
  }
}

TEST_F(FormattingTest, LinksChangeInPlaceOrInsertTheirAddressAsText) {
  OpenPage("<html><body><p id=\"p\">Visit <a href=\"http://old.example/\">our site</a> today</p><p id=\"z\">end</p>"
           "</body></html>");
  std::vector<std::string> offered;
  std::string answer;
  // Both variables are captured by reference: a test step sets the answer before it runs the tool,
  // and afterwards reads which address the dialog was opened with.
  EditorDialogs().editLinkAddress = [&](wxWindow*, const std::string& address, const DataFieldsPtr&) {
    offered.push_back(address);
    return std::optional(answer);
  };

  // Caret inside the link: the link's address changes, no text is added, no link nested.
  Caret("#p a", 3);
  answer = "http://new.example/?a=1&b=2";
  window_->RunCommand(ID_FORMAT_LINK);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0], "http://old.example/");
  EXPECT_EQ(Script("document.querySelectorAll('a').length"), "1");
  EXPECT_EQ(Script("document.querySelector('#p a').getAttribute('href')"), "http://new.example/?a=1&b=2");
  EXPECT_EQ(Script("document.querySelector('#p a').textContent"), "our site");
  EXPECT_EQ(Script("document.getElementById('p').textContent"), "Visit our site today");

  // Outside links with nothing selected: the address is the text, the caret after it.
  // Markup in the address stays text; the link gets the address as typed.
  Caret("#z", 3);
  answer = "http://x.example/?q=<b>bold</b>&r=\"s\"";
  window_->RunCommand(ID_FORMAT_LINK);
  // No link surrounds the caret, so the dialog starts empty.
  EXPECT_EQ(offered.back(), "");
  EXPECT_EQ(Script("document.querySelectorAll('#z a').length"), "1");
  // getAttribute gives the text as it was set; the href property would give a resolved and escaped
  // address.
  EXPECT_EQ(Script("document.querySelector('#z a').getAttribute('href')"), answer);
  EXPECT_EQ(Script("document.querySelector('#z a').textContent"), answer);
  EXPECT_EQ(Script("document.querySelectorAll('#z b').length"), "0");
  // The caret is collapsed where everything of the paragraph lies before it.
  EXPECT_EQ(Script("(function(){var s=getSelection();var r=s.getRangeAt(0);var z=document.getElementById('z');"
                   "var b=document.createRange();b.setStart(z,0);b.setEnd(r.endContainer,r.endOffset);"
                   "return s.isCollapsed+':'+(b.toString()==z.textContent);})()"),
            "true:true");

  // Selected text becomes the link's text.
  Select("#p", "today");
  answer = "mailto:sales@example.com";
  window_->RunCommand(ID_FORMAT_LINK);
  // The new link is the second in the paragraph, because "today" stands after "our site".
  EXPECT_EQ(Script("(function(){var a=document.querySelectorAll('#p a');return a.length+':'+a[1].textContent+':'+a[1].getAttribute('href');})()"),
            "2:today:mailto:sales@example.com");
}

TEST_F(FormattingTest, TablesKeepTheirValuesAsText) {
  OpenPage("<html><body><p id=\"p\">before</p></body></html>");
  CEditorDialogs::Properties answer;
  // Both runs must open with the default values, so what was typed for the first table is not
  // carried over to the second.
  EditorDialogs().editProperties = [&](wxWindow*, const std::string& title, const CEditorDialogs::Properties& values) {
    EXPECT_EQ(title, "Insert Table");
    EXPECT_EQ(values, DefaultTableProperties());
    return std::optional(answer);
  };
  answer = DefaultTableProperties();
  answer[1].second = "0";                         // rows
  answer[2].second = "50%\"><b id=\"x\">x</b>";  // width holding markup
  Caret("#p", 6);
  window_->RunCommand(ID_FORMAT_TABLE);
  EXPECT_EQ(Script("document.querySelectorAll('table').length+':'+document.querySelectorAll('tr').length"), "1:0");
  // Reading the attribute back undoes the escaping, so the width equals what was typed, quote and
  // tags included.
  EXPECT_EQ(Script("document.querySelector('table').getAttribute('width')"), "50%\"><b id=\"x\">x</b>");
  EXPECT_EQ(Script("document.querySelectorAll('#x').length"), "0");

  answer = DefaultTableProperties();
  Caret("#p", 0);
  window_->RunCommand(ID_FORMAT_TABLE);
  // The first table has no rows, so both rows and the four cells belong to the second one, made
  // with the default two by two.
  EXPECT_EQ(Script("document.querySelectorAll('table').length+':'+document.querySelectorAll('tr').length+':'+"
                   "document.querySelectorAll('td').length"),
            "2:2:4");
}

// A page nobody has clicked into has no caret: a table (and anything else inserted) goes
// to the start of the body, with no "Unable to insert!" box.
TEST_F(FormattingTest, InsertingIntoAPageWithoutACaretGoesToTheStartOfTheBody) {
  EditorDialogs().editProperties = [](wxWindow*, const std::string&, const CEditorDialogs::Properties& values) {
    return std::optional(values);
  };
  for (const char* page : {"<html><body></body></html>", "<html><body><p id=\"p\">words</p></body></html>"}) {
    SCOPED_TRACE(page);
    OpenPage(page);
    // Takes away any caret the page may have been given on loading; the next line makes sure of it
    // before the tool runs.
    Script("getSelection().removeAllRanges()");
    ASSERT_EQ(Script("String(getSelection().rangeCount)"), "0");
    window_->RunCommand(ID_FORMAT_TABLE);
    EXPECT_EQ(Script("document.querySelectorAll('table').length+':'+document.querySelectorAll('td').length"), "1:4");
    EXPECT_EQ(Script("document.body.firstElementChild.tagName"), "TABLE");
    // The cells of the new table are empty, so the body's text is unchanged, and a single p shows
    // that the paragraph was not split.
    EXPECT_EQ(Script("document.querySelectorAll('#p').length+':'+document.body.textContent"),
              std::string(page).find("words") != std::string::npos ? "1:words" : "0:");
  }
}

// A table larger than the bounds is refused with a message, and the dialog comes back
// with what the user typed; Cancel then inserts nothing.
TEST_F(FormattingTest, TablesBeyondTheBoundsAreRefusedAndTheDialogComesBack) {
  OpenPage("<html><body><p id=\"p\">before</p></body></html>");
  std::vector<CEditorDialogs::Properties> offered;
  std::vector<std::optional<CEditorDialogs::Properties>> answers;
  // Hands out the prepared answers in order, one for each time the dialog opens. There must be at
  // least as many answers as openings, since taking the front of an empty vector is undefined.
  EditorDialogs().editProperties = [&](wxWindow*, const std::string&, const CEditorDialogs::Properties& values) {
    offered.push_back(values);
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  };
  // Takes rows before columns, while the list holds the columns first. The width of 80% differs
  // from the default 100%, so a dialog that came back with the defaults would be noticed.
  const auto sized = [](const char* rows, const char* columns) {
    CEditorDialogs::Properties values = DefaultTableProperties();
    values[0].second = columns;
    values[1].second = rows;
    values[2].second = "80%";
    return values;
  };
  const auto refusal = [](wxMessageDialog& box) {
    EXPECT_EQ(box.GetMessage(),
              "A table can have from 0 to 1000 rows and from 0 to 100 columns. Please enter numbers in these ranges.");
  };
  // The first answer is beyond the bounds and leads to the message box; the second, 3 rows of 2,
  // is accepted and gives the 3 rows and 6 cells counted below.
  answers = {sized("100000", "100000"), sized("3", "2")};
  Caret("#p", 6);
  wxTEST_DIALOG(window_->RunCommand(ID_FORMAT_TABLE), gui_test::ExpectMessageBox(wxID_OK, refusal));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0], DefaultTableProperties());
  EXPECT_EQ(offered[1], sized("100000", "100000"));  // nothing the user typed is lost
  EXPECT_EQ(Script("document.querySelectorAll('tr').length+':'+document.querySelectorAll('td').length"), "3:6");

  offered.clear();
  // A negative count is refused like one that is too large; the empty optional then stands for
  // Cancel.
  answers = {sized("5", "-1"), std::nullopt};
  wxTEST_DIALOG(window_->RunCommand(ID_FORMAT_TABLE), gui_test::ExpectMessageBox(wxID_OK, refusal));
  EXPECT_EQ(offered.size(), 2u);
  // The one table is that of the first round.
  EXPECT_EQ(Script("document.querySelectorAll('table').length"), "1");
}

TEST_F(FormattingTest, PicturesAreCopiedIntoTheFolderAndEmbedded) {
  OpenPage("<html><body><p id=\"p\">picture:</p></body></html>");
  // The width of 5 is what the page is asked for later, and the space in the name shows that the
  // copy is given a name of safe characters.
  editor_test::WritePicture(files_ / "my photo.png", 5, 4);
  Caret("#p", 8);
  wxTEST_DIALOG(window_->RunCommand(ID_FORMAT_PICTURE),
                wxExpectModal<wxFileDialog>(ToWxString((files_ / "my photo.png").string())));
  ASSERT_TRUE(fs::exists(fs::path(window_->GetFolder()) / "my_photo.png"));
  // The picture loads after the command has returned, and naturalWidth stays 0 until then. The
  // script also answers 0 while there is no img element, so it can be asked again and again.
  ASSERT_TRUE(gui_test::WaitFor([&] { return Script("document.querySelector('img')?document.querySelector('img').naturalWidth:0") == "5"; }));
  gui_test::SaveScreenshot(window_, "editor-html-default");

  // Brings the page's present content into the composer's message, which is read next.
  window_->UpdateMessage();
  const CMimeMessage& message = window_->GetComposer().GetMessage();
  CMimeEntityPtr picture = CMimeMessage::FindPart(message.GetRoot(), "image", "png", true);
  ASSERT_FALSE(picture.IsEmpty());
  // The body must name the picture by the Content-ID of its own part; with any other id a mail
  // reader could not match the two.
  EXPECT_NE(message.GetBody().find("cid:" + picture->GetContentId()), std::string::npos) << message.GetBody();
}

}  // namespace
