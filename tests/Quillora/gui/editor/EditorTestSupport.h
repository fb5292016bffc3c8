// What the editor's window tests share: a test owner of the window, a window opened on a
// message with its page loaded, script calls into the page, and small fixture files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/weakref.h>
#include <wx/webview.h>

#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/WebScriptRunner.h"
#include "Quillora/gui/editor/EditorDialogs.h"
#include "Quillora/gui/editor/MessageEditorWindow.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace editor_test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A small picture of one colour, written as PNG.
inline void WritePicture(const std::filesystem::path& path, int width, int height) {
  wxImage picture(width, height);
  picture.SetRGB(wxRect(0, 0, width, height), 0x20, 0x60, 0xC0);
  ASSERT_TRUE(picture.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
}

// The owner of the stand-alone window: records what it is asked, and closes the window
// the way the program's main window does.
class TestHost : public CMessageEditorWindow::Host {
 public:
  virtual ~TestHost() = default;
  void Send(CMimeMessageComposer& message, CMessageEditorWindow*) override {
    sent.push_back(message.GetMessage().ToString());
  }
  void Close(CMessageEditorWindow* window) override {
    ++closed;
    window->Destroy();
  }
  DataFieldsPtr GetDataFieldsEnumerator() override { return CreateCommonDataFields(); }
  void SendTest(CMimeMessageComposer& message, CMessageEditorWindow*) override {
    tested.push_back(message.GetMessage().ToString());
  }
  bool CanSendTest() override { return canTest; }

  std::vector<std::string> sent;
  std::vector<std::string> tested;
  int closed = 0;
  bool canTest = true;
};

class EditorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = gui_test::TempRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(files_);
  }
  void TearDown() override {
    EditorDialogs() = CEditorDialogs();
    if (window_) window_->Destroy();
    gui_test::Pump(20);
  }

  // A stand-alone window over the composer's message, shown, its page loaded.
  void Open(const CMimeMessageComposer& composer) {
    window_ = new CMessageEditorWindow(0, &host_, composer, nullptr);
    window_->Show();
    WaitForBody();
  }
  // A window whose HTML body is the given page.
  void OpenPage(const std::string& html) {
    CMimeMessageComposer composer;
    composer.SetFrom("Sales <sales@example.com>");
    composer.SetSubject("Offer");
    composer.SetHtml(html, files_.string());
    Open(composer);
  }
  void WaitForBody() {
    if (window_->GetBodyMode() == 0) {
      ASSERT_TRUE(gui_test::WaitFor([&] { return window_->IsPageLoaded(); }, 60000)) << "the page did not load";
    }
  }
  std::string Script(const std::string& script) {
    wxString result;
    EXPECT_TRUE(window_->GetScriptRunner()->RunNow(ToWxString(script), &result)) << script;
    return ToUtf8(result);
  }
  // Selects the first place the word stands in the text of the element the selector finds.
  void Select(const std::string& selector, const std::string& word) {
    ASSERT_EQ(Script("(function(){var e=document.querySelector('" + selector +
                     "');var w=document.createTreeWalker(e,NodeFilter.SHOW_TEXT);var t;"
                     "while((t=w.nextNode())){var i=t.data.indexOf('" + word + "');if(i>=0){"
                     "var r=document.createRange();r.setStart(t,i);r.setEnd(t,i+" + std::to_string(word.size()) +
                     ");var s=getSelection();s.removeAllRanges();s.addRange(r);return s.toString();}}return '';})()"),
              word);
  }
  // Puts the caret inside the text of the element, offset characters in.
  void Caret(const std::string& selector, int offset) {
    ASSERT_EQ(Script("(function(){var e=document.querySelector('" + selector +
                     "');var w=document.createTreeWalker(e,NodeFilter.SHOW_TEXT);var t=w.nextNode();"
                     "var r=document.createRange();r.setStart(t," + std::to_string(offset) +
                     ");r.collapse(true);var s=getSelection();s.removeAllRanges();s.addRange(r);return s.isCollapsed;})()"),
              "true");
  }

  std::filesystem::path files_;
  TestHost host_;
  wxWeakRef<CMessageEditorWindow> window_;
};

}  // namespace editor_test
