// The message editor window: controls, body modes, file commands and formatting tools.
#include "Quillora/gui/editor/MessageEditorWindow.h"

#include <filesystem>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/fontenum.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>
#include <wx/webview.h>
#include <wx/wrapsizer.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/gui/base/FileChooser.h"
#include "Quillora/gui/base/FramePlace.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/NativeWindow.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/WebScriptRunner.h"
#include "Quillora/gui/editor/AddressEdit.h"
#include "Quillora/gui/editor/EditorCascade.h"
#include "Quillora/gui/editor/EditorDialogs.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/editor/FormattingCommands.h"
#include "Quillora/gui/editor/MessageEdit.h"

namespace {

// Edits one mail message held in a composer: shows its fields and body, lets the user format,
// convert, open and save it, and hands the result to the host. ShowMessage copies the composer
// into the controls and UpdateMessage copies the controls back; commands that use what was typed
// start with the second, and commands that replace the message end with the first. At most one
// body control exists at a time, a web view for HTML or a text box for plain text. Work on the web
// view goes through scripts and has to wait until the page has loaded.
constexpr const char* kPlacementSection = "Message Editor";
// The default given when a setting is read, so finding it means that nothing was stored.
// RestorePlacement then leaves the window as Build sized it.
constexpr int kMissingPlacement = -32000;
// The name joins two ends: SwitchToHtmlBody registers it with the view, and the listener script in
// OnPageLoaded posts its reports to it. Both must use the same name or the reports are lost.
constexpr const char* kScriptHandler = "quilloraEditor";
// The edited document as the browser writes it.
constexpr const char* kPageScript =
    "(document.doctype?new XMLSerializer().serializeToString(document.doctype):'')"
    "+document.documentElement.outerHTML";

// The editors that have been shown, in the order they first showed (GUI thread only); a
// closed one drops out by itself.
std::vector<wxWeakRef<CMessageEditorWindow>>& ShownEditors() {
  static std::vector<wxWeakRef<CMessageEditorWindow>> editors;
  return editors;
}

// The editor shown last that is still on the screen; null when there is none.
CMessageEditorWindow* LastEditorOnScreen() {
  std::vector<wxWeakRef<CMessageEditorWindow>>& editors = ShownEditors();
  // References to destroyed editors are erased first, because the loop below follows each one
  // without testing it.
  std::erase_if(editors, [](const wxWeakRef<CMessageEditorWindow>& editor) { return !editor; });
  // Walks from the newest to the oldest. With editors A, B and C shown in that order and C
  // iconized, the answer is B. A hidden editor stays in the list and is only passed over, so it
  // counts again once it is shown.
  for (auto editor = editors.rbegin(); editor != editors.rend(); ++editor)
    if (!(*editor)->IsBeingDeleted() && (*editor)->IsShown() && !(*editor)->IsIconized()) return editor->get();
  return nullptr;
}

// The tools that only HTML has: all but cut, copy, paste and the data field.
constexpr int kFormattingTools[] = {ID_FORMAT_COLOUR,   ID_FORMAT_BOLD,        ID_FORMAT_ITALIC,   ID_FORMAT_UNDERLINE,
                                    ID_FORMAT_ALIGN_LEFT, ID_FORMAT_CENTER,    ID_FORMAT_ALIGN_RIGHT,
                                    ID_FORMAT_BULLETS,  ID_FORMAT_NUMBERING,   ID_FORMAT_OUTDENT,  ID_FORMAT_INDENT,
                                    ID_FORMAT_LINE,     ID_FORMAT_LINK,        ID_FORMAT_PICTURE,  ID_FORMAT_TABLE};

// One button of the body bar. An entry with the id 0 is no button but the end of a group, so a
// real tool must not have the number 0.
struct ToolSpec {
  int id;
  const char* icon;   // the theme's icon name
  const char* glyph;  // drawn when the theme has no such icon
  const char* tip;
};

// The order here is the order on the screen. MakeBodyBar turns each run between two zero entries
// into a tool bar of its own, so moving a zero entry changes where the row may wrap. The last run
// needs no zero entry after it.
constexpr ToolSpec kBodyTools[] = {
    {ID_FORMAT_CUT, "edit-cut", "X", "Cut the selection and put it on the Clipboard"},
    {ID_FORMAT_COPY, "edit-copy", "C", "Copy the selection and put it on the Clipboard"},
    {ID_FORMAT_PASTE, "edit-paste", "P", "Insert Clipboard contents"},
    {0, nullptr, nullptr, nullptr},
    {ID_FORMAT_COLOUR, "format-text-color", "A", "Change font color"},
    {0, nullptr, nullptr, nullptr},
    {ID_FORMAT_BOLD, "format-text-bold", "B", "Bold"},
    {ID_FORMAT_ITALIC, "format-text-italic", "I", "Italic"},
    {ID_FORMAT_UNDERLINE, "format-text-underline", "U", "Underline"},
    {0, nullptr, nullptr, nullptr},
    {ID_FORMAT_ALIGN_LEFT, "format-justify-left", "L", "Align left"},
    {ID_FORMAT_CENTER, "format-justify-center", "E", "Center"},
    {ID_FORMAT_ALIGN_RIGHT, "format-justify-right", "R", "Align right"},
    {0, nullptr, nullptr, nullptr},
    {ID_FORMAT_BULLETS, "view-list-bullet", "*", "Bullets"},
    {ID_FORMAT_NUMBERING, "view-list-ordered", "1", "Numbering"},
    {0, nullptr, nullptr, nullptr},
    {ID_FORMAT_LINK, "insert-link", "@", "Insert a link"},
    {ID_FORMAT_PICTURE, "insert-image", "Pi", "Insert a picture"},
    {ID_FORMAT_LINE, "list-remove", "-", "Insert a horizontal line"},
    {ID_EDITOR_DATA_FIELD, "insert-text", "$", "Insert a data field"},
    {ID_FORMAT_TABLE, "x-office-spreadsheet", "T", "Insert a table"},
    {0, nullptr, nullptr, nullptr},
    {ID_FORMAT_OUTDENT, "format-indent-less", "<", "Decrease indent"},
    {ID_FORMAT_INDENT, "format-indent-more", ">", "Increase indent"},
};

// Asks the theme for the icon and falls back to the glyph, so a tool has a picture on a theme that
// lacks its icon too.
wxBitmap ToolBitmap(const char* icon, const char* glyph) {
  wxBitmap bitmap = wxArtProvider::GetBitmap(icon, wxART_TOOLBAR, wxSize(16, 16));
  if (bitmap.IsOk()) return bitmap;
  // No themed icon: the tool's letters, drawn.
  wxBitmap drawn(16, 16);
  {
    // The inner block ends the drawing context before the bitmap is returned; a bitmap still
    // selected into a memory context must not be used elsewhere.
    wxMemoryDC dc(drawn);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(8).Bold()));
    dc.SetTextForeground(*wxBLACK);
    const wxSize extent = dc.GetTextExtent(glyph);
    // Centres the letters: a text 8 wide and 12 high starts at 4, 2. A text wider than 16 gets a
    // negative start and loses a little on both sides.
    dc.DrawText(glyph, (16 - extent.x) / 2, (16 - extent.y) / 2);
  }
  return drawn;
}

// What a file's extension selects: which of the composer's load or save calls is used. Unknown
// stops the command before the composer is touched.
enum class FileKind { Message, Html, Text, Unknown };

// Goes by the last extension alone, without opening the file and without regard to ASCII case:
// "Note.HTM" is Html, while "note.eml.bak" and a name without an extension are Unknown.
FileKind KindOf(const wxString& path) {
  const std::string extension = ToLowerAscii(ToUtf8(wxFileName(path).GetExt()));
  if (extension == "eml") return FileKind::Message;
  if (extension == "htm" || extension == "html") return FileKind::Html;
  if (extension == "txt") return FileKind::Text;
  return FileKind::Unknown;
}

// Only an explicit Yes gives true; any other answer counts as a no.
bool Ask(wxWindow* parent, const char* question) {
  return AppMessageBox(parent, question, Platform::MB_YESNO | Platform::MB_ICONQUESTION) == Platform::IDYES;
}

}  // namespace

CMessageEditorWindow::CMessageEditorWindow(int mode, Host* host, wxWindow* parent)
    : CMessageEditorWindow(mode, host, CMimeMessageComposer(), parent) {}

// The host may be null. It is not called while the window is being built; the question whether it
// can send a test waits for the first Show.
CMessageEditorWindow::CMessageEditorWindow(int mode, Host* host, const CMimeMessageComposer& composer,
                                           wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX),
      m_composer(composer),
      m_mode(mode),
      m_host(host) {
  Build();
  // A dialog by its class, yet a document window to the user: the window manager keeps a
  // dialog-type window that has no owner above every window of the program, the modal
  // dialogs that the main window opens included, which would then wait hidden under it.
  SetWindowKind(*this, WindowKind::Normal);
}

CMessageEditorWindow::~CMessageEditorWindow() {
  // Saved here as well as in OnClose, so a window destroyed without a close event keeps its place
  // too.
  SavePlacement();
  // A page that finishes loading while the window is being destroyed (its child windows go
  // after this body) must not reach the half-gone window.
  if (m_html != nullptr) {
    m_html->Unbind(wxEVT_WEBVIEW_LOADED, &CMessageEditorWindow::OnPageLoaded, this);
    m_html->Unbind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CMessageEditorWindow::OnScriptMessage, this);
  }
  // The page goes before its folder; the folder itself goes with m_folder.
  m_runner.reset();
}

// Creates all controls but the body, which ShowMessage adds near the end to suit the composer's
// format. The order matters: ShowMessage fills the boxes and the format list and switches the
// formatting tools, so these must exist before it is called.
void CMessageEditorWindow::Build() {
  m_topBar = MakeTopBar();

  auto* fields = new wxFlexGridSizer(2, wxSize(6, 4));
  fields->AddGrowableCol(1);
  // Each call fills one row of the two-column grid, the label on the left and the box on the
  // right. When there is an extra window, as the subject has, the box and the extra share the
  // right cell through a sizer of their own.
  auto addRow = [&](wxWindow* label, wxWindow* box, wxWindow* extra = nullptr) {
    fields->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    if (extra == nullptr) {
      fields->Add(box, 1, wxEXPAND);
      return;
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(box, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(extra, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
    fields->Add(row, 1, wxEXPAND);
  };
  m_from = new CAddressEdit(this, IDC_EDITOR_FROM);
  m_toButton = new wxButton(this, IDC_EDITOR_TO_BUTTON, "&To...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  m_to = new CAddressEdit(this, IDC_EDITOR_TO);
  m_cc = new CAddressEdit(this, IDC_EDITOR_CC);
  m_replyTo = new CAddressEdit(this, IDC_EDITOR_REPLY_TO);
  m_subject = new wxTextCtrl(this, IDC_EDITOR_SUBJECT);
  m_fieldButton = new wxButton(this, IDC_EDITOR_FIELD_BUTTON, "$", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  m_fieldButton->SetToolTip("Insert data field into the subject");
  addRow(new wxStaticText(this, wxID_ANY, "&From:"), m_from);
  addRow(m_toButton, m_to);
  addRow(new wxStaticText(this, wxID_ANY, "&Reply-To:"), m_replyTo);
  addRow(new wxStaticText(this, wxID_ANY, "&Cc:"), m_cc);
  addRow(new wxStaticText(this, wxID_ANY, "&Subject:"), m_subject, m_fieldButton);

  m_bodyBar = MakeBodyBar();
  // Starts empty with a sizer ready; the two Switch methods put the web view or the text box into
  // it.
  m_bodyArea = new wxPanel(this, wxID_ANY);
  m_bodyArea->SetSizer(new wxBoxSizer(wxVERTICAL));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_topBar, 0, wxEXPAND);
  sizer->Add(fields, 0, wxEXPAND | wxALL, 6);
  sizer->Add(m_bodyBar, 0, wxEXPAND);
  sizer->Add(m_bodyArea, 1, wxEXPAND | wxALL, 2);
  SetSizer(sizer);

  SetMinSize(wxSize(600, 400));
  SetSize(ConvertDialogToPixels(wxSize(576, 320)));

  // Commands of both bars arrive here, because command events travel from a child window up to its
  // parents.
  Bind(wxEVT_MENU, &CMessageEditorWindow::OnCommand, this);
  Bind(wxEVT_CHOICE, &CMessageEditorWindow::OnFormatChoice, this, IDC_EDITOR_FORMAT_LIST);
  Bind(wxEVT_CHOICE, &CMessageEditorWindow::OnFontChoice, this, IDC_EDITOR_FONT_LIST);
  Bind(wxEVT_CHOICE, &CMessageEditorWindow::OnSizeChoice, this, IDC_EDITOR_SIZE_LIST);
  Bind(wxEVT_BUTTON, &CMessageEditorWindow::OnToButton, this, IDC_EDITOR_TO_BUTTON);
  Bind(wxEVT_BUTTON, &CMessageEditorWindow::OnFieldButton, this, IDC_EDITOR_FIELD_BUTTON);
  // The event is skipped so that the box's own handling goes on. ShowMessage fills the box with
  // ChangeValue, which sends no such event, and therefore calls UpdateTitle itself.
  m_subject->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    UpdateTitle();
  });
  Bind(wxEVT_CHAR_HOOK, &CMessageEditorWindow::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CMessageEditorWindow::OnClose, this);

  // Comes after the default size above, so a stored place wins over it.
  RestorePlacement();
  // m_shownFields must still be unset here: ShowMessage takes that as the sign of the first
  // showing. If the snapshot were taken before this call, a newly opened window would count as
  // changed at once.
  ShowMessage();
  m_shownFields = FieldsText();
}

wxToolBar* CMessageEditorWindow::MakeTopBar() {
  auto* bar = new wxToolBar(this, IDC_EDITOR_TOP_BAR, wxDefaultPosition, wxDefaultSize,
                            wxTB_FLAT | wxTB_HORIZONTAL | wxTB_HORZ_TEXT | wxTB_NODIVIDER);
  bar->SetToolBitmapSize(wxSize(16, 16));
  // Only the label depends on the mode: 0 gives Send, any other number Save & Close. The command
  // is the same in both cases, and what finishing does is up to the host.
  const wxString finish = m_mode == 0 ? "Send" : "Save && Close";
  bar->AddTool(ID_EDITOR_FINISH, finish, ToolBitmap("mail-send", "OK"), "Finish editing the message");
  bar->AddSeparator();
  bar->AddTool(ID_EDITOR_CLEAR, wxString(), ToolBitmap("document-new", "N"), "Clear the message");
  bar->AddTool(ID_EDITOR_OPEN, wxString(), ToolBitmap("document-open", "O"), "Open a file");
  bar->AddTool(ID_EDITOR_SAVE_AS, wxString(), ToolBitmap("document-save-as", "S"), "Save as a file");
  bar->AddSeparator();
  bar->AddTool(ID_EDITOR_ATTACHMENTS, wxString(), ToolBitmap("mail-attachment", "At"),
               "Add one or more file attachments to the message");
  bar->AddTool(ID_EDITOR_PROPERTIES, wxString(), ToolBitmap("document-properties", "Pr"), "Edit advanced properties");
  bar->AddSeparator();
  const wxString formats[] = {"HTML", "Plain Text"};
  m_formatList = new wxChoice(bar, IDC_EDITOR_FORMAT_LIST, wxDefaultPosition, wxSize(FromDIP(110), -1), 2, formats);
  bar->AddControl(m_formatList);
  bar->AddTool(ID_EDITOR_TEST, "Test", ToolBitmap("mail-forward", "Te"),
               "Test the message by sending it to an email address.");
  // The attachments tool is never shown; its command still works when it arrives.
  bar->DeleteTool(ID_EDITOR_ATTACHMENTS);
  // Realize has to follow the adding and deleting of tools, since the bar shows such changes only
  // after it.
  bar->Realize();
  return bar;
}

// Builds the bars from kBodyTools and keeps each finished one in m_bodyGroups, where FindBodyTool
// looks tools up later. A bar is made only when its first tool comes, so two zero entries in a row
// would not leave an empty bar.
wxWindow* CMessageEditorWindow::MakeBodyBar() {
  // One small tool bar per group, in a row that wraps: at the window's smallest width the
  // groups take a second line instead of losing their last tools.
  auto* panel = new wxPanel(this, IDC_EDITOR_BODY_BAR);
  auto* row = new wxWrapSizer(wxHORIZONTAL);
  wxArrayString faces = wxFontEnumerator::GetFacenames();
  faces.Sort();
  wxArrayString sizes;
  // These are the browser's own font sizes from 1 to 7, not points. ApplyFontLists looks up the
  // page's answers by these same texts.
  for (int size = 1; size <= 7; ++size) sizes.Add(wxString::Format("%d", size));
  wxToolBar* group = nullptr;
  // Calling it with no open group does nothing. That lets the call after the loop close the last
  // group without checking how the table ends.
  auto finishGroup = [&] {
    if (group == nullptr) return;
    group->Realize();
    row->Add(group, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_bodyGroups.push_back(group);
    group = nullptr;
  };
  for (const ToolSpec& tool : kBodyTools) {
    if (tool.id == 0) {
      finishGroup();
      continue;
    }
    if (group == nullptr) {
      group = new wxToolBar(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTB_FLAT | wxTB_HORIZONTAL | wxTB_NODIVIDER);
      group->SetToolBitmapSize(wxSize(16, 16));
    }
    // The font and size lists have no entries in the table; they go in just before the colour
    // tool, in its group. Taking the colour tool out of the table would leave both lists
    // uncreated, and EnableFormatting uses them without a test.
    if (tool.id == ID_FORMAT_COLOUR) {
      m_fontList = new wxChoice(group, IDC_EDITOR_FONT_LIST, wxDefaultPosition, wxSize(FromDIP(150), -1), faces);
      m_sizeList = new wxChoice(group, IDC_EDITOR_SIZE_LIST, wxDefaultPosition, wxSize(FromDIP(55), -1), sizes);
      group->AddControl(m_fontList);
      group->AddControl(m_sizeList);
    }
    group->AddTool(tool.id, wxString(), ToolBitmap(tool.icon, tool.glyph), tool.tip);
  }
  finishGroup();
  panel->SetSizer(row);
  return panel;
}

// A tool's number does not tell which bar holds it, so the groups are searched in turn. Null for a
// number that none of them has, such as a tool of the top bar.
wxToolBar* CMessageEditorWindow::FindBodyTool(int id) const {
  for (wxToolBar* group : m_bodyGroups)
    if (group->FindById(id) != nullptr) return group;
  return nullptr;
}

// A number that no group holds counts as disabled.
bool CMessageEditorWindow::IsBodyToolEnabled(int id) const {
  wxToolBar* group = FindBodyTool(id);
  return group != nullptr && group->GetToolEnabled(id);
}

// The first real showing does what the constructor could not: it asks the host and finds a place
// beside the other editors. m_prepared limits this to one time, so hiding and showing the window
// again neither moves it nor lists it twice.
bool CMessageEditorWindow::Show(bool show) {
  if (show && !m_prepared) {
    m_prepared = true;
    ApplyHostChoices();
    CascadeFromTheLastEditor();
    ShownEditors().emplace_back(this);
  }
  return wxDialog::Show(show);
}

void CMessageEditorWindow::CascadeFromTheLastEditor() {
  CMessageEditorWindow* last = LastEditorOnScreen();
  if (last == nullptr) return;  // the first one: at its kept place
  // The frame's corner as the window manager has it; its title bar is the distance from
  // there down to the client area. Before the window manager framed the last editor the
  // two meet, and a step of a usual title bar's height stands in.
  const wxRect frame = FramePlace(*last);
  // A frame that starts at y 100 with its client area at y 130 gives a step of 30.
  const int titleBar = last->ClientToScreen(wxPoint(0, 0)).y - frame.y;
  const int step = titleBar > 0 ? titleBar : FromDIP(24);
  const int display = wxDisplay::GetFromWindow(last);
  // A window that lies on no display is treated as if it were on the first one, number 0.
  const wxRect workArea = wxDisplay(display != wxNOT_FOUND ? static_cast<unsigned>(display) : 0u).GetClientArea();
  // This takes the place of the position restored while building; the size handed in is the one
  // this window has now.
  SetSize(CascadedEditorPlace(frame, step, GetSize(), workArea));
}

void CMessageEditorWindow::ApplyHostChoices() {
  // Asked only once the owner is whole (a dialog that is its own owner is not, while the
  // window part is being built).
  if (m_host == nullptr || !m_host->CanSendTest()) {
    // The tool is deleted from the finished bar rather than left out of it, because the bar was
    // built before the host could be asked.
    m_topBar->DeleteTool(ID_EDITOR_TEST);
    m_topBar->Realize();
  }
  Layout();
}

void CMessageEditorWindow::RestorePlacement() {
  const int left = ReadIntSetting(kPlacementSection, "Left", kMissingPlacement);
  const int top = ReadIntSetting(kPlacementSection, "Top", kMissingPlacement);
  const int width = ReadIntSetting(kPlacementSection, "Width", kMissingPlacement);
  const int height = ReadIntSetting(kPlacementSection, "Height", kMissingPlacement);
  // The four values count only together: if one is missing, none is used, so a half-written place
  // cannot give the window an odd shape.
  if (left == kMissingPlacement || top == kMissingPlacement || width == kMissingPlacement ||
      height == kMissingPlacement)
    return;
  SetSize(left, top, width, height);
}

void CMessageEditorWindow::SavePlacement() {
  const wxRect rect = GetRect();
  WriteIntSetting(rect.x, kPlacementSection, "Left");
  WriteIntSetting(rect.y, kPlacementSection, "Top");
  WriteIntSetting(rect.width, kPlacementSection, "Width");
  WriteIntSetting(rect.height, kPlacementSection, "Height");
}

// The mode is read from the body control that exists, so it cannot disagree with the screen. 0 and
// 1 are also the positions of HTML and Plain Text in the format list, which OnFormatChoice relies
// on; -1 holds until the first ShowMessage has made a body.
int CMessageEditorWindow::GetBodyMode() const {
  if (m_html != nullptr) return 0;
  if (m_text != nullptr) return 1;
  return -1;
}

// Refills the fields and the body from m_composer, so anything typed since the last UpdateMessage
// is overwritten. A caller that wants to keep it must call UpdateMessage first.
void CMessageEditorWindow::ShowMessage() {
  // After the first showing, only a command that replaced the message shows it again.
  if (m_shownFields) m_changedByCommand = true;
  m_subject->ChangeValue(ToWxString(m_composer.GetSubject()));
  m_from->ChangeValue(ToWxString(m_composer.GetFrom()));
  m_cc->ChangeValue(ToWxString(m_composer.GetCC()));
  m_replyTo->ChangeValue(ToWxString(m_composer.GetReplyTo()));
  const std::unique_ptr<CMimeMessageComposer::Recipient> recipient(m_composer.GetRecipient());
  m_to->ChangeValue(ToWxString(recipient->GetDisplayText()));
  m_to->Enable(recipient->IsEditable());
  // The button opens the chooser of mailing lists, so it is enabled only for a recipient of that
  // kind; the recipient's dynamic type tells.
  m_toButton->Enable(dynamic_cast<CMimeMessageComposer::RecipientMailingLists*>(recipient.get()) != nullptr);
  if (m_composer.IsHtml()) {
    m_formatList->SetSelection(0);
    // A body of the right kind is kept and only its page is loaded anew; otherwise the view must
    // be made first, since LoadPage uses it without a test.
    if (m_html == nullptr) SwitchToHtmlBody();
    LoadPage();
  } else {
    m_formatList->SetSelection(1);
    if (m_text == nullptr) SwitchToPlainTextBody();
    m_text->SetValue(ToWxString(m_composer.GetPlainText()));
  }
  UpdateTitle();
}

// Exports the body into the emptied folder and loads it from there. The loading ends later, in
// OnPageLoaded; until then m_pageLoaded is false, and reading the page or running a command on it
// is refused.
void CMessageEditorWindow::LoadPage() {
  m_folder.Reset();
  const std::string html = m_composer.ExportHtml(m_folder.GetPath());
  m_pageBase = "file://" + ToWxString(m_folder.GetPath()) + "/";
  m_pageLoaded = false;
  m_html->SetPage(ToWxString(html), m_pageBase);
}

void CMessageEditorWindow::OnPageLoaded(wxWebViewEvent& event) {
  // The blank page the view starts with loads too; only our page counts.
  if (event.GetURL() != m_pageBase || m_runner == nullptr) return;
  m_pageLoaded = true;
  // Caret moves reach the window as messages; the lists follow them without polling.
  const wxString listener = wxString::Format(
      "(function(){if(window.__quilloraSelection)return;window.__quilloraSelection=1;"
      "document.addEventListener('selectionchange',function(){var d=document,f='',z='';"
      "try{if(d.queryCommandSupported('fontName')&&d.queryCommandEnabled('fontName'))f=String(d.queryCommandValue('fontName'));"
      "if(d.queryCommandSupported('fontSize'))z=String(d.queryCommandValue('fontSize'));}catch(e){}"
      "window.webkit.messageHandlers.%s.postMessage(f+'\\n'+z);});})()",
      kScriptHandler);
  // The script leaves a mark on the page's window object, so a second load event for the same page
  // adds no second listener. A report is the family, a line break and the size, such as Arial and
  // 3.
  m_runner->Run(listener);
  // The first page as the browser writes it is what HasChanges compares with later. Once a command
  // has changed the message no comparison is needed, so nothing is read. The text arrives through
  // the callback, and the test inside keeps the earlier one if two readings were started.
  if (!m_shownPage && !m_changedByCommand) {
    m_runner->Run(kPageScript, [this](bool ok, const wxString& page) {
      if (ok && !m_shownPage) m_shownPage = page;
    });
  }
}

void CMessageEditorWindow::OnScriptMessage(wxWebViewEvent& event) {
  ++m_selectionReports;
  const wxString text = event.GetString();
  // Split at the line break that the listener puts between family and size. Either part may be
  // empty, and then its list is left alone.
  ApplyFontLists(text.BeforeFirst('\n'), text.AfterFirst('\n'));
}

// Makes the lists follow the caret. A family or size that is not in its list leaves the old choice
// standing. SetSelection sends no choice event, so following the caret does not run a font command
// on the page.
void CMessageEditorWindow::ApplyFontLists(const wxString& fontName, const wxString& fontSize) {
  const wxString face = ToWxString(NormalizeFontName(ToUtf8(fontName)));
  if (!face.empty() && face != m_fontList->GetStringSelection()) {
    const int index = m_fontList->FindString(face);
    if (index != wxNOT_FOUND) m_fontList->SetSelection(index);
  }
  long size = 0;
  if (fontSize.ToLong(&size)) {
    const wxString sizeText = wxString::Format("%ld", size);
    if (sizeText != m_sizeList->GetStringSelection()) {
      const int index = m_sizeList->FindString(sizeText);
      if (index != wxNOT_FOUND) m_sizeList->SetSelection(index);
    }
  }
}

// False without a web view, before the page has loaded or when the script fails; the string must
// not be taken for the page then.
bool CMessageEditorWindow::ReadPage(wxString* html) {
  if (m_runner == nullptr || !m_pageLoaded) return false;
  return m_runner->RunNow(kPageScript, html);
}

// A snapshot of everything but the HTML page, which HasChanges compares by itself. The separator
// after each box keeps the boxes apart: "ab" and "" would otherwise join to the same text as "a"
// and "b". The body mode is part of it, so a change of format shows as well.
std::string CMessageEditorWindow::FieldsText() const {
  std::string text;
  const wxTextCtrl* boxes[] = {m_from, m_to, m_cc, m_replyTo, m_subject};
  for (const wxTextCtrl* box : boxes)
    text += ToUtf8(box->GetValue()) + '\x1f';
  text += std::to_string(GetBodyMode()) + '\x1f';
  if (m_text != nullptr) text += ToUtf8(m_text->GetValue());
  return text;
}

bool CMessageEditorWindow::HasChanges() {
  // The cheap tests come first, and the page is read by script only when they have not decided the
  // matter.
  if (m_changedByCommand || !m_shownFields || FieldsText() != *m_shownFields) return true;
  // A page still loading is the one shown: nothing of it can have been edited yet.
  if (m_html == nullptr || !m_pageLoaded) return false;
  // Loaded, but what it first showed was never read (the reading failed): whether it was
  // edited cannot be told, and the user is asked rather than the edits dropped.
  if (!m_shownPage) return true;
  wxString page;
  // The comparison is of the markup, letter by letter, so an edit taken back by hand can still
  // count as a change if the browser writes it differently. A page that cannot be read now counts
  // as changed too.
  return !ReadPage(&page) || page != *m_shownPage;
}

// Copies what is on the screen into m_composer. It has to run before the composer is validated,
// saved, sent or converted, as those work on the composer and not on the controls.
void CMessageEditorWindow::UpdateMessage() {
  m_composer.SetSubject(ToUtf8(m_subject->GetValue()));
  m_composer.SetFrom(ToUtf8(m_from->GetValue()));
  m_composer.SetCC(ToUtf8(m_cc->GetValue()));
  m_composer.SetReplyTo(ToUtf8(m_replyTo->GetValue()));
  const std::unique_ptr<CMimeMessageComposer::Recipient> recipient(m_composer.GetRecipient());
  // Only an address list is read back from the To box. For other recipients the box shows a
  // display text, which is no value to store.
  if (dynamic_cast<CMimeMessageComposer::RecipientEmailAddressList*>(recipient.get()) != nullptr)
    m_composer.SetRecipient(CMimeMessageComposer::RecipientEmailAddressList(ToUtf8(m_to->GetValue())));
  if (m_html != nullptr) {
    // A page that has not loaded yet (or cannot be read now) leaves the body as it was.
    wxString html;
    // The folder goes along with the page because the page names its pictures relative to it, as
    // InsertPicture does.
    if (ReadPage(&html)) m_composer.SetHtml(ToUtf8(html), m_folder.GetPath());
  } else if (m_text != nullptr) {
    m_composer.SetPlainText(ToUtf8(m_text->GetValue()));
  }
}

// Swaps the controls only; the text does not move with them. It travels through m_composer, so
// UpdateMessage must have run before if the typed text is to be kept, and ShowMessage loads the
// page into the new view afterwards.
void CMessageEditorWindow::SwitchToHtmlBody() {
  wxSizer* sizer = m_bodyArea->GetSizer();
  if (m_text != nullptr) {
    sizer->Detach(m_text);
    m_text->Destroy();
    m_text = nullptr;
  }
  m_html = wxWebView::New(m_bodyArea, IDC_EDITOR_HTML_BODY);
  m_html->SetEditable(true);
  m_html->AddScriptMessageHandler(kScriptHandler);
  m_html->Bind(wxEVT_WEBVIEW_LOADED, &CMessageEditorWindow::OnPageLoaded, this);
  m_html->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CMessageEditorWindow::OnScriptMessage, this);
  m_runner = std::make_unique<CWebScriptRunner>(m_html);
  m_pageLoaded = false;
  sizer->Add(m_html, 1, wxEXPAND);
  m_bodyArea->Layout();
  m_html->SetFocus();
  EnableFormatting(true);
}

void CMessageEditorWindow::SwitchToPlainTextBody() {
  wxSizer* sizer = m_bodyArea->GetSizer();
  if (m_html != nullptr) {
    // The runner goes before the view it was made for. Without a runner, the methods that run
    // scripts return early.
    m_runner.reset();
    sizer->Detach(m_html);
    m_html->Destroy();
    m_html = nullptr;
    m_pageLoaded = false;
  }
  m_text = new CMessageEdit(m_bodyArea, IDC_EDITOR_TEXT_BODY);
  sizer->Add(m_text, 1, wxEXPAND);
  m_bodyArea->Layout();
  m_text->SetFocus();
  EnableFormatting(false);
}

// Both Switch methods call this, which keeps the tools in step with the body: on for the web view,
// off for the text box. A tool that no group holds is passed over.
void CMessageEditorWindow::EnableFormatting(bool on) {
  if (m_bodyBar == nullptr) return;
  for (const int tool : kFormattingTools) {
    if (wxToolBar* group = FindBodyTool(tool)) group->EnableTool(tool, on);
  }
  m_fontList->Enable(on);
  m_sizeList->Enable(on);
}

// The kind of body is taken from m_html, so this must run after a switch of the body; ShowMessage
// calls it last for that reason.
void CMessageEditorWindow::UpdateTitle() {
  wxString subject = m_subject->GetValue();
  if (subject.empty()) subject = "Untitled";
  SetTitle(wxString::Format("%s - Message (%s)", subject, m_html != nullptr ? "Html" : "Plain Text"));
}

// Sends the command the way a clicked tool would, so it goes through OnCommand, and it has been
// handled when this returns.
void CMessageEditorWindow::RunCommand(int command) {
  wxCommandEvent event(wxEVT_MENU, command);
  event.SetEventObject(this);
  GetEventHandler()->ProcessEvent(event);
}

// EndModal may be called only while the dialog runs modally. Otherwise the code is stored and the
// window hidden, not destroyed, so its owner can still read the result.
void CMessageEditorWindow::EndWindow(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

void CMessageEditorWindow::OnCommand(wxCommandEvent& event) {
  const int id = event.GetId();
  // The plain editing commands are looked up first and need no case below. In plain text they are
  // taken and do nothing.
  if (const CBrowserCommand* command = FindBrowserCommand(id)) {
    if (m_html != nullptr) RunBrowserCommand(command->name, command->needsEnabled);
    return;
  }
  // The entries of this object may be unset; a command whose dialog is unset does nothing.
  CEditorDialogs& dialogs = EditorDialogs();
  switch (id) {
    case ID_EDITOR_FINISH: Finish(false); break;
    case ID_EDITOR_TEST: Finish(true); break;
    case ID_EDITOR_CLEAR: ClearMessage(); break;
    case ID_EDITOR_OPEN: OpenFile(); break;
    case ID_EDITOR_SAVE_AS: SaveFile(); break;
    case ID_EDITOR_ATTACHMENTS:
      // The dialog has no Cancel: whatever it did counts.
      if (dialogs.editAttachments) {
        dialogs.editAttachments(this, m_composer.GetMessage());
        m_changedByCommand = true;
      }
      break;
    case ID_EDITOR_PROPERTIES:
      if (dialogs.editMessageProperties && dialogs.editMessageProperties(this, m_composer)) m_changedByCommand = true;
      break;
    case ID_EDITOR_DATA_FIELD:
      if (dialogs.pickDataField && m_host != nullptr) {
        if (const auto placeholder = dialogs.pickDataField(this, m_host->GetDataFieldsEnumerator()))
          InsertTextAtCaret(*placeholder);
      }
      break;
    case ID_FORMAT_CUT:
      if (m_html != nullptr) m_html->Cut();
      else if (m_text != nullptr) m_text->Cut();
      break;
    case ID_FORMAT_COPY:
      if (m_html != nullptr) m_html->Copy();
      else if (m_text != nullptr) m_text->Copy();
      break;
    case ID_FORMAT_PASTE:
      if (m_html != nullptr) m_html->Paste();
      else if (m_text != nullptr) m_text->PastePlainText();
      break;
    case ID_FORMAT_COLOUR: ChooseColour(); break;
    case ID_FORMAT_LINK: InsertLink(); break;
    case ID_FORMAT_PICTURE: InsertPicture(); break;
    case ID_FORMAT_TABLE: InsertTable(); break;
    default: event.Skip();
  }
}

// True only when the page is loaded, the script ran and its answer was the text "true". Callers
// pass the argument as it is, because the script builder does the quoting.
bool CMessageEditorWindow::RunBrowserCommand(const std::string& name, bool needsEnabled,
                                             const std::optional<std::string>& argument) {
  if (m_runner == nullptr || !m_pageLoaded) return false;
  wxString result;
  return m_runner->RunNow(ToWxString(BrowserCommandScript(name, needsEnabled, argument)), &result) &&
         result == "true";
}

void CMessageEditorWindow::PlaceCaretIfNone() {
  if (m_runner != nullptr && m_pageLoaded) m_runner->RunNow(ToWxString(CaretIntoBodyScript()));
}

// No loaded page, a failed script and an unsupported command all give the same empty text;
// ChooseColour takes it as a reason not to open its dialog.
std::string CMessageEditorWindow::QueryValue(const std::string& name, bool needsEnabled) {
  if (m_runner == nullptr || !m_pageLoaded) return {};
  wxString result;
  if (!m_runner->RunNow(ToWxString(QueryValueScript(name, needsEnabled)), &result)) return {};
  return ToUtf8(result);
}

void CMessageEditorWindow::Finish(bool test) {
  // Must come first, since both the check and the host see only the composer. A refused check ends
  // the command with the window still open and the typed text in place. Nothing in this method
  // closes the window.
  UpdateMessage();
  if (!m_composer.Validate().Confirm(this) || m_host == nullptr) return;
  if (test) m_host->SendTest(m_composer, this);
  else m_host->Send(m_composer, this);
}

void CMessageEditorWindow::ClearMessage() {
  if (!Ask(this, "Are you sure you want to lose existing message and create an empty one?")) return;
  m_composer.Clear();
  // This also marks the message as changed, so HasChanges answers true after a clearing although
  // the boxes are empty.
  ShowMessage();
}

void CMessageEditorWindow::OpenFile() {
  CFileChooser dialog(this, wxFileSelectorPromptStr, wxString(),
                      "EML Files (*.eml)|*.eml|HTML Files (*.htm;*.html)|*.htm;*.html|Text Files (*.txt)|*.txt|"
                      "All Files (*.*)|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxString path = ToWxString(dialog.GetChosenPath());
  const std::string file = ToUtf8(path);
  // The extension of the chosen name decides, not the filter picked in the dialog. An unknown kind
  // returns before ShowMessage, so the edited text stays.
  switch (KindOf(path)) {
    case FileKind::Html: m_composer.LoadHtmlFile(file); break;
    case FileKind::Message: m_composer.Load(file); break;
    case FileKind::Text: m_composer.LoadPlainTextFile(file); break;
    case FileKind::Unknown:
      AppMessageBox(this, "Unrecognized file type. Unable to open.", Platform::MB_ICONERROR);
      return;
  }
  ShowMessage();
}

void CMessageEditorWindow::SaveFile() {
  const wxString filter = m_html != nullptr
                              ? "EML File (*.eml)|*.eml|HTML File (*.htm;*.html)|*.htm;*.html|Text File (*.txt)|*.txt"
                              : "EML File (*.eml)|*.eml|Text File (*.txt)|*.txt";
  CFileChooser dialog(this, wxFileSelectorPromptStr, wxString(), filter, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxString path = ToWxString(dialog.GetChosenPath());
  const FileKind kind = KindOf(path);
  // Refused before UpdateMessage, so the composer is not touched for a file that will not be
  // written.
  if (kind == FileKind::Unknown) {
    AppMessageBox(this, "Unrecognized file type. Unable to save.", Platform::MB_ICONERROR);
    return;
  }
  UpdateMessage();
  const std::string file = ToUtf8(path);
  switch (kind) {
    case FileKind::Html: m_composer.SaveHtmlFile(file); break;
    case FileKind::Message: m_composer.Save(file); break;
    case FileKind::Text: m_composer.SavePlainTextFile(file); break;
    // Ruled out above; the case is there so that the switch names each kind.
    case FileKind::Unknown: break;
  }
}

void CMessageEditorWindow::OnFormatChoice(wxCommandEvent&) {
  const int choice = m_formatList->GetSelection();
  // The body takes the same way in both directions: into the composer, converted there, and back
  // through ShowMessage, which makes the other control. Choosing the format already in use skips
  // all this.
  if (choice == 0 && GetBodyMode() != 0) {
    UpdateMessage();
    m_composer.ConvertToHtml();
    ShowMessage();
  } else if (choice == 1 && GetBodyMode() != 1) {
    // A page that shows nothing but blanks loses nothing either (the browser writes even
    // an empty page with markup of its own, which the composer's test does not know).
    const bool blankPage = m_runner != nullptr && m_pageLoaded && [this] {
      wxString blank;
      // Text alone would not do as a test: a page holding one picture has no inner text and yet
      // has something to lose, so the listed elements are looked for too.
      return m_runner->RunNow("document.body.innerText.trim()===''&&!document.body.querySelector("
                              "'img,table,hr,iframe,object,embed,video,input')",
                              &blank) &&
             blank == "true";
    }();
    UpdateMessage();
    // The tests go from left to right, so the question comes up only when both of them find
    // something in the body.
    if (blankPage || m_composer.IsBodyEmpty() ||
        Ask(this, "Changing the formatting of this message from HTML removes all current formatting.\n\n"
                  "Are you sure you want to do this?")) {
      m_composer.ConvertToPlainText();
      ShowMessage();
    } else {
      // The list already shows Plain Text when the question is asked, so a no has to put it back
      // to HTML, the body that is still there.
      m_formatList->SetSelection(0);
    }
  }
  UpdateTitle();
}

void CMessageEditorWindow::OnFontChoice(wxCommandEvent&) {
  const wxString face = m_fontList->GetStringSelection();
  if (face.empty() || m_html == nullptr) return;
  RunBrowserCommand("fontName", true, ToUtf8(face));
  // Choosing from the list took the focus; giving it back lets the user type on in the page.
  m_html->SetFocus();
}

void CMessageEditorWindow::OnSizeChoice(wxCommandEvent&) {
  const wxString size = m_sizeList->GetStringSelection();
  if (size.empty() || m_html == nullptr) return;
  RunBrowserCommand("fontSize", true, std::to_string(ParseLeadingNumber(ToUtf8(size))));
  m_html->SetFocus();
}

void CMessageEditorWindow::OnToButton(wxCommandEvent&) {
  // The ShowMessage at the end refills all the boxes, so what was typed in them must be in the
  // composer before.
  UpdateMessage();
  const std::unique_ptr<CMimeMessageComposer::Recipient> recipient(m_composer.GetRecipient());
  // This points into the object that recipient owns, which must therefore live until the inbox
  // flag is read below.
  const auto* lists = dynamic_cast<CMimeMessageComposer::RecipientMailingLists*>(recipient.get());
  if (lists == nullptr || !EditorDialogs().chooseTargets) return;
  const auto chosen = EditorDialogs().chooseTargets(this, *lists);
  if (!chosen) return;
  std::vector<std::string> names;
  for (size_t i = 0; i < chosen->GetListCount(); ++i) names.push_back(chosen->GetListName(i));
  // The inbox flag is the old recipient's: the dialog never changes it.
  m_composer.SetRecipient(CMimeMessageComposer::RecipientMailingLists(std::move(names), lists->IsInboxTest()));
  ShowMessage();
}

void CMessageEditorWindow::OnFieldButton(wxCommandEvent&) {
  if (!EditorDialogs().pickDataField || m_host == nullptr) return;
  const auto placeholder = EditorDialogs().pickDataField(this, m_host->GetDataFieldsEnumerator());
  if (!placeholder) return;
  // The one-line box has no undo of its own: this replacement cannot be undone.
  long from = 0, to = 0;
  m_subject->GetSelection(&from, &to);
  // With nothing selected both ends are the caret, for example 5 and 5, and the replacement
  // becomes an insertion.
  m_subject->Replace(from, to, ToWxString(*placeholder));
  m_subject->SetFocus();
}

// With the web view the text goes in as markup, which InsertTable needs for its table; in the text
// box it goes in as written. Without a body nothing happens.
void CMessageEditorWindow::InsertTextAtCaret(const std::string& text) {
  if (m_html != nullptr) {
    PlaceCaretIfNone();
    if (!RunBrowserCommand("insertHTML", false, text)) {
      AppMessageBox(this, "Unable to insert!", Platform::MB_ICONERROR);
      return;
    }
    m_html->SetFocus();
  } else if (m_text != nullptr) {
    m_text->ReplaceSelectionWith(ToWxString(text));
    m_text->SetFocus();
  }
}

void CMessageEditorWindow::ChooseColour() {
  const std::string current = QueryValue("foreColor", true);
  if (current.empty()) return;
  wxColour preset;
  // A colour that cannot be parsed leaves the preset invalid, and the dialog opens without one
  // instead of failing.
  if (const auto colour = ParseCssColour(current)) preset = wxColour(colour->red, colour->green, colour->blue);
  wxColour chosen;
  if (EditorDialogs().chooseColour) {
    // When this entry is set it is used in place of the toolkit's dialog; an empty result means
    // that the user cancelled.
    const auto picked = EditorDialogs().chooseColour(this, preset);
    if (!picked) return;
    chosen = *picked;
  } else {
    wxColourData data;
    data.SetChooseFull(true);
    if (preset.IsOk()) data.SetColour(preset);
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK) return;
    chosen = dialog.GetColourData().GetColour();
  }
  if (!chosen.IsOk()) return;
  // The page gets the colour as text: a pick of 255, 0, 16 is sent as #FF0010.
  RunBrowserCommand("foreColor", true, FormatHtmlColour(CRgb{chosen.Red(), chosen.Green(), chosen.Blue()}));
}

// Where the selection lies decides between three ways. A selection is made the link as it is, a
// caret inside a link gives that link the new address, and a caret elsewhere gets the address
// inserted as text and linked. If the page cannot tell, the last way is taken.
void CMessageEditorWindow::InsertLink() {
  if (m_runner == nullptr || !m_pageLoaded || m_host == nullptr || !EditorDialogs().editLinkAddress) return;
  // "1|href" when the selection is empty, "0|href" when it holds something; href is the
  // address of the link the selection lies in, "" outside links.
  wxString where;
  if (!m_runner->RunNow("(function(){var s=getSelection();if(!s.rangeCount)return '1|';"
                        "var n=s.getRangeAt(0).commonAncestorContainer;var e=n.nodeType==1?n:n.parentElement;"
                        "var a=e&&e.closest?e.closest('a'):null;"
                        "return (s.isCollapsed?'1':'0')+'|'+(a?(a.getAttribute('href')||''):'');})()",
                        &where))
    where = "1|";
  // Only a first part of "0" counts as a selection. "1|#top" means a caret inside a link to #top,
  // and "1|" a caret outside links.
  const bool empty = where.BeforeFirst('|') != "0";
  const std::string current = ToUtf8(where.AfterFirst('|'));
  const auto address = EditorDialogs().editLinkAddress(this, current, m_host->GetDataFieldsEnumerator());
  if (!address) return;
  // Quoted for the two scripts put together below. The createLink branch passes the address
  // itself, since quoting it twice would make the quotes part of the address.
  const std::string url = ScriptString(*address);
  PlaceCaretIfNone();
  if (!empty) {
    RunBrowserCommand("createLink", false, *address);
  } else if (!current.empty()) {
    // Inside a link: its contents are selected first, or the browser would nest a new link.
    m_runner->RunNow("(function(u){var s=getSelection();var n=s.getRangeAt(0).commonAncestorContainer;"
                     "var e=n.nodeType==1?n:n.parentElement;var a=e.closest('a');var r=document.createRange();"
                     "r.selectNodeContents(a);s.removeAllRanges();s.addRange(r);"
                     "if(document.queryCommandSupported('createLink'))document.execCommand('createLink',false,u);"
                     "s.collapseToEnd();})(" +
                     ToWxString(url) + ")");
  } else {
    // The address, escaped, becomes the text; then that text is selected, made the link
    // (with the address as it is) and the caret goes after it.
    wxString result;
    // Here u is the address and h its escaped form. The text just inserted is found by the length
    // of u, because an escaped ampersand is several letters in h but one character in the page. If
    // u has 6 characters and the caret stands at 10 in a text node, 4 to 10 is selected. When the
    // node does not end in that text, the selection grows backward character by character, as many
    // times as u is long.
    m_runner->RunNow("(function(u,h){var d=document;if(!d.execCommand('insertHTML',false,h))return 'failed';"
                     "var s=getSelection();if(!s.rangeCount)return 'failed';var r=s.getRangeAt(0);"
                     "var n=r.endContainer,o=r.endOffset;"
                     "if(n.nodeType==3&&o>=u.length&&n.data.substring(o-u.length,o)==u){"
                     "var t=d.createRange();t.setStart(n,o-u.length);t.setEnd(n,o);s.removeAllRanges();s.addRange(t);}"
                     "else{s.collapse(n,o);for(var i=0;i<u.length;i++)s.modify('extend','backward','character');}"
                     "d.execCommand('createLink',false,u);s.collapseToEnd();return 'ok';})(" +
                         ToWxString(url) + "," + ToWxString(ScriptString(EscapeMarkup(*address))) + ")",
                     &result);
    if (result != "ok") AppMessageBox(this, "Unable to insert!", Platform::MB_ICONERROR);
  }
}

void CMessageEditorWindow::InsertPicture() {
  if (m_html == nullptr || !m_pageLoaded) return;
  CFileChooser dialog(this, "Insert a picture", wxString(),
                      "Pictures (*.png;*.gif;*.jpg;*.jpeg;*.bmp)|*.png;*.gif;*.jpg;*.jpeg;*.bmp|All Files (*.*)|*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  const std::string source = dialog.GetChosenPath();
  // The page will use a copy in the message's own folder, so it does not depend on the chosen file
  // afterwards.
  const std::string copy = m_folder.MakeFreeName(source);
  std::error_code error;
  // This form of the call reports a failed copy through its result instead of throwing, and the
  // command ends before the page has been touched.
  if (!std::filesystem::copy_file(source, copy, error)) {
    AppMessageBox(this, "Unable to insert!", Platform::MB_ICONERROR);
    return;
  }
  // The page's base is the folder: the copy's bare name finds it.
  PlaceCaretIfNone();
  RunBrowserCommand("insertImage", false, std::filesystem::path(copy).filename().string());
}

void CMessageEditorWindow::InsertTable() {
  if (m_html == nullptr || !EditorDialogs().editProperties) return;
  // A size out of bounds is refused and the dialog comes back with what the user typed.
  CEditorDialogs::Properties shown = DefaultTableProperties();
  // The loop ends only with a table or a cancelled dialog.
  for (;;) {
    const auto values = EditorDialogs().editProperties(this, "Insert Table", shown);
    if (!values) return;
    // The bounds themselves are allowed: 1000 rows by 100 columns passes, 1001 rows are refused,
    // and a count of 0 is accepted.
    if (IsTableSizeAllowed(*values)) {
      InsertTextAtCaret(MakeTableHtml(*values));
      return;
    }
    AppMessageBox(this, kTableSizeRefused, Platform::MB_OK | Platform::MB_ICONWARNING);
    shown = *values;
  }
}

// Runs before the control with the focus gets the key. Returning without Skip keeps the key from
// that control; Skip at the end lets it through.
void CMessageEditorWindow::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
    OnEscape();
    return;
  }
  // In plain text, Ctrl+V that reaches the window itself (no box has the focus) pastes the
  // clipboard's text into the body, as the body's own Ctrl+V does.
  if (m_text != nullptr && key == 'V' && event.GetModifiers() == wxMOD_CONTROL &&
      (FindFocus() == this || FindFocus() == nullptr)) {
    m_text->PastePlainText();
    return;
  }
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE) {
    wxWindow* focus = FindFocus();
    // The web view may give the focus to a window inside itself, so its descendants count as the
    // body too. Enter has to reach the body, where it starts a new line; in the fields above it
    // finishes the message.
    const bool inBody = focus != nullptr && (focus == m_text || (m_html != nullptr && (focus == m_html || m_html->IsDescendant(focus))));
    if (!inBody) {
      Finish(false);
      return;
    }
  }
  event.Skip();
}

void CMessageEditorWindow::OnClose(wxCloseEvent& event) {
  // The question is asked only when the close can be refused; a forced close goes on without it.
  if (event.CanVeto() && !Ask(this, "Are you sure you want to close this window?")) {
    event.Veto();
    return;
  }
  // The place is saved before the host is told, as the window may be gone after that call.
  SavePlacement();
  // With a host, the end of the window is the host's decision; without one the window destroys
  // itself.
  if (m_host != nullptr) m_host->Close(this);
  else Destroy();
}
