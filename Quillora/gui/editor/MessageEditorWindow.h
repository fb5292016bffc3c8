// CMessageEditorWindow: the window in which every message of the program is written:
// From, To, Cc, Reply-To, Subject, and a body that is either an HTML page edited in a web
// view or plain text in a text box; commands to open, save, clear and finish the message,
// and (for HTML) formatting, links, pictures and tables.
//
// The message lives in the window's composer. ShowMessage copies it into the controls;
// UpdateMessage copies the controls back before anything that needs the message. The
// HTML page is shown with the window's own private folder as its base, where the page's
// pictures are files; scripts run only after the page has loaded, every one through the
// window's one script runner, and the edited page is read back by script.
//
// The owner (Host) decides what finishing, testing and closing mean. Mode 0 is the
// stand-alone editor (finishing reads "Send"); any other mode is the modal editor of a
// stored message (finishing reads "Save && Close"). GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "Quillora/gui/editor/EditorFolder.h"
#include "Quillora/messaging/DataFieldCatalogues.h"

class CAddressEdit;
class CMessageEdit;
class CWebScriptRunner;
class wxButton;
class wxChoice;
class wxPanel;
class wxTextCtrl;
class wxToolBar;
class wxWebView;
class wxWebViewEvent;

class CMessageEditorWindow : public wxDialog {
 public:
  class Host {
   public:
    // The user finished the message (already updated and confirmed).
    virtual void Send(CMimeMessageComposer& message, CMessageEditorWindow* window) = 0;
    // The user confirmed closing the window.
    virtual void Close(CMessageEditorWindow* window) = 0;
    virtual DataFieldsPtr GetDataFieldsEnumerator() = 0;
    virtual void SendTest(CMimeMessageComposer& message, CMessageEditorWindow* window) = 0;
    virtual bool CanSendTest() = 0;

   protected:
    ~Host() = default;
  };

  // An empty message (for an empty choice of autoresponders).
  CMessageEditorWindow(int mode, Host* host, wxWindow* parent);
  // A copy of the composer's message.
  CMessageEditorWindow(int mode, Host* host, const CMimeMessageComposer& composer, wxWindow* parent);
  ~CMessageEditorWindow() override;

  bool Show(bool show = true) override;

  void ShowMessage();
  void UpdateMessage();
  void InsertTextAtCaret(const std::string& text);
  void SwitchToHtmlBody();
  void SwitchToPlainTextBody();
  void EnableFormatting(bool on);
  void UpdateTitle();
  // 0 HTML, 1 plain text, -1 no body yet.
  int GetBodyMode() const;

  // Whether the body tool is there and enabled.
  bool IsBodyToolEnabled(int id) const;
  // Runs a tool-bar command as its button would.
  void RunCommand(int command);

  CMimeMessageComposer& GetComposer() { return m_composer; }
  int GetMode() const { return m_mode; }
  const std::string& GetFolder() const { return m_folder.GetPath(); }
  // The HTML body and its script runner (null in plain-text mode), the text body (null in
  // HTML mode), and whether the page shown last has loaded.
  wxWebView* GetHtmlBody() const { return m_html; }
  CWebScriptRunner* GetScriptRunner() const { return m_runner.get(); }
  CMessageEdit* GetTextBody() const { return m_text; }
  bool IsPageLoaded() const { return m_pageLoaded; }
  // How many selection changes of the page have reached the window.
  int GetSelectionReports() const { return m_selectionReports; }

  // Ends the window with the code: the modal loop when it runs, else the window hides.
  void EndWindow(int code);

  // Whether the user changed anything of the message since the window showed it: a box, the
  // body, the body's format, or the message through a command (clearing it, opening a file,
  // its properties, attachments or target lists). The body of a page still loading is the
  // one shown; a loaded page that cannot be read now, or whose first reading never came,
  // counts as changed.
  bool HasChanges();

 protected:
  // Esc: the stand-alone window asks to close, as its close box does.
  virtual void OnEscape() { Close(); }

 private:
  void Build();
  wxToolBar* MakeTopBar();
  wxWindow* MakeBodyBar();
  wxToolBar* FindBodyTool(int id) const;
  void ApplyHostChoices();
  void RestorePlacement();
  void SavePlacement();
  // At the first showing, while another editor is on the screen: the next place of the
  // cascade after the editor shown last (EditorCascade.h).
  void CascadeFromTheLastEditor();

  void LoadPage();
  bool ReadPage(wxString* html);
  bool RunBrowserCommand(const std::string& name, bool needsEnabled, const std::optional<std::string>& argument = {});
  std::string QueryValue(const std::string& name, bool needsEnabled);
  // Before an insertion: a caret at the start of the body when there is none in it.
  void PlaceCaretIfNone();

  void OnCommand(wxCommandEvent& event);
  void OnFormatChoice(wxCommandEvent& event);
  void OnFontChoice(wxCommandEvent& event);
  void OnSizeChoice(wxCommandEvent& event);
  void OnToButton(wxCommandEvent& event);
  void OnFieldButton(wxCommandEvent& event);
  void OnPageLoaded(wxWebViewEvent& event);
  void OnScriptMessage(wxWebViewEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);

  // The boxes' texts, the body's format and a plain body, joined.
  std::string FieldsText() const;

  void Finish(bool test);
  void ClearMessage();
  void OpenFile();
  void SaveFile();
  void ChooseColour();
  void InsertLink();
  void InsertPicture();
  void InsertTable();
  void ApplyFontLists(const wxString& fontName, const wxString& fontSize);

  CMimeMessageComposer m_composer;
  int m_mode;
  Host* m_host;
  CEditorFolder m_folder;
  bool m_prepared = false;

  wxToolBar* m_topBar = nullptr;
  wxWindow* m_bodyBar = nullptr;
  std::vector<wxToolBar*> m_bodyGroups;
  CAddressEdit* m_from = nullptr;
  CAddressEdit* m_to = nullptr;
  CAddressEdit* m_cc = nullptr;
  CAddressEdit* m_replyTo = nullptr;
  wxTextCtrl* m_subject = nullptr;
  wxButton* m_toButton = nullptr;
  wxButton* m_fieldButton = nullptr;
  wxChoice* m_formatList = nullptr;
  wxChoice* m_fontList = nullptr;
  wxChoice* m_sizeList = nullptr;
  wxPanel* m_bodyArea = nullptr;
  wxWebView* m_html = nullptr;
  CMessageEdit* m_text = nullptr;
  std::unique_ptr<CWebScriptRunner> m_runner;
  wxString m_pageBase;
  bool m_pageLoaded = false;
  int m_selectionReports = 0;
  // What the window showed first: its fields, and its page once loaded (as the browser
  // writes it, so that an untouched page reads the same); a command that replaced the
  // message since.
  std::optional<std::string> m_shownFields;
  std::optional<wxString> m_shownPage;
  bool m_changedByCommand = false;
};
