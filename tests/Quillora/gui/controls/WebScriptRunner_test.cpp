// The HTML editing proof: a message with a picture edited in a web view and built into a
// MIME message, every script call through the one runner.
#include "Quillora/gui/controls/WebScriptRunner.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include "Quillora/Shared/Mime/MimeAttachment.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Mime/MimeMultipartRelated.h"
#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class HtmlEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = gui_test::TempRoot() / "message";
    std::filesystem::create_directories(folder_);
    wxImage picture(8, 6);
    picture.SetRGB(wxRect(0, 0, 8, 6), 0x20, 0x60, 0xC0);
    ASSERT_TRUE(picture.SaveFile((folder_ / "logo.png").string(), wxBITMAP_TYPE_PNG));

    frame_ = new wxFrame(nullptr, wxID_ANY, "Message editor", wxPoint(0, 0), wxSize(520, 320));
    view_ = wxWebView::New(frame_, wxID_ANY);
    ASSERT_NE(view_, nullptr);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view_, 1, wxEXPAND);
    frame_->SetSizer(sizer);
    frame_->Show();
    view_->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent& event) { loaded_.push_back(event.GetURL()); });
    view_->SetEditable(true);
    runner_ = std::make_unique<CWebScriptRunner>(view_);
  }
  void TearDown() override {
    runner_.reset();
    delete frame_;
    gui_test::Pump(20);
  }
  // Sets the page and waits until it has loaded (not the blank page the view starts with).
  void Load(const std::string& html) {
    const wxString base = "file://" + ToWxString(folder_.string()) + "/";
    loaded_.clear();
    view_->SetPage(ToWxString(html), base);
    ASSERT_TRUE(gui_test::WaitFor([&] { return std::find(loaded_.begin(), loaded_.end(), base) != loaded_.end(); },
                                  60000))
        << "the page did not load";
  }
  std::string Script(const std::string& script) {
    wxString result;
    EXPECT_TRUE(runner_->RunNow(ToWxString(script), &result)) << script;
    return ToUtf8(result);
  }

  std::filesystem::path folder_;
  wxFrame* frame_ = nullptr;
  wxWebView* view_ = nullptr;
  std::unique_ptr<CWebScriptRunner> runner_;
  std::vector<wxString> loaded_;
};

TEST_F(HtmlEditingTest, BoldWordAndPictureBecomeAMimeMessage) {
  Load("<!DOCTYPE html><html><head><title>Offer</title></head><body>"
       "<p>Hello quillora world</p><p><img src=\"logo.png\" alt=\"logo\"></p></body></html>");
  // The picture came from the message's folder.
  ASSERT_TRUE(gui_test::WaitFor([&] { return Script("document.querySelector('img').naturalWidth") == "8"; }));
  EXPECT_EQ(Script("document.designMode === 'on' || document.body.isContentEditable"), "true");

  // Select the word by script, as the editor's commands will, then make it bold.
  EXPECT_EQ(Script("(function(){var t=document.querySelector('p').firstChild;var i=t.data.indexOf('quillora');"
                   "var r=document.createRange();r.setStart(t,i);r.setEnd(t,i+8);var s=window.getSelection();"
                   "s.removeAllRanges();s.addRange(r);return s.toString();})()"),
            "quillora");
  EXPECT_EQ(Script("document.queryCommandSupported('bold') && document.queryCommandEnabled('bold')"), "true");
  EXPECT_EQ(Script("document.execCommand('bold', false, null)"), "true");
  EXPECT_EQ(Script("document.queryCommandState('bold')"), "true");
  // Structure, not exact markup: one bold element holding just the word.
  EXPECT_EQ(Script("(function(){var b=document.querySelectorAll('p b');return b.length+':'+b[0].textContent;})()"),
            "1:quillora");
  gui_test::SaveScreenshot(frame_, "html-editing");

  // The edited document, read back (the page source would still be the original).
  std::string html = Script(
      "new XMLSerializer().serializeToString(document.doctype) + document.documentElement.outerHTML");
  ASSERT_NE(html.find("<b>quillora</b>"), std::string::npos) << html;
  EXPECT_EQ(ToUtf8(view_->GetPageSource()).find("<b>"), std::string::npos);

  // The picture is embedded: the page refers to it by content id.
  const std::string contentId = "logo.png@quillora";
  const std::string reference = "src=\"logo.png\"";
  const size_t at = html.find(reference);
  ASSERT_NE(at, std::string::npos) << html;
  html.replace(at, reference.size(), "src=\"cid:" + contentId + "\"");

  CMimeEntityPtr related(new CMimeMultipartRelated);
  auto& container = static_cast<CMimeMultipartRelated&>(*related.Get());
  container.SetText(html, true);
  CMimeEntityPtr picture(new CMimeAttachment);
  static_cast<CMimeAttachment&>(*picture.Get()).LoadFile((folder_ / "logo.png").string());
  picture->SetHeader("Content-Type", "image/png; name=\"logo.png\"");
  picture->SetHeader("Content-Disposition", "inline; filename=\"logo.png\"");
  picture->SetContentId(contentId);
  ASSERT_TRUE(container.AddPart(picture));
  CMimeMessage message;
  message.ReplaceRoot(related);
  message.SetFrom("Sales <sales@example.com>");
  message.SetSubject("Offer");
  const std::filesystem::path saved = folder_ / "offer.eml";
  ASSERT_TRUE(message.SaveToFile(saved.string()));

  // Read back as a stranger would: related container, HTML with <b>, the picture's bytes.
  CMimeMessage loaded;
  ASSERT_TRUE(loaded.LoadFromFile(saved.string()));
  CMimeEntityPtr root = loaded.GetRoot();
  EXPECT_EQ(root->GetContentType() + "/" + root->GetContentSubtype(), "multipart/related");
  CMimeEntityPtr text = CMimeMessage::FindPart(root, "text", "html", false);
  ASSERT_FALSE(text.IsEmpty());
  EXPECT_NE(text->GetBody().find("<b>quillora</b>"), std::string::npos);
  EXPECT_NE(text->GetBody().find("cid:" + contentId), std::string::npos);
  CMimeEntityPtr image = CMimeMessage::FindPart(root, "image", "png", true);
  ASSERT_FALSE(image.IsEmpty());
  EXPECT_EQ(image->GetContentId(), contentId);
  const std::filesystem::path extracted = folder_ / "extracted.png";
  image->SaveContentToFile(extracted.string());
  EXPECT_EQ(ReadFile(extracted), ReadFile(folder_ / "logo.png"));
}

// Script calls made while another one waits (a timer inside RunScript's nested loop)
// are queued and each gets its own result.
TEST_F(HtmlEditingTest, CallsDuringAScriptAreQueuedAndGetTheirOwnResults) {
  Load("<!DOCTYPE html><html><body><p>x</p></body></html>");
  int madeWhileBusy = 0;
  int answered = 0;
  int wrong = 0;
  int next = 0;
  wxTimer timer;
  // A bounded number of calls: on a slow machine the ticks would otherwise queue scripts
  // faster than they run.
  constexpr int kCalls = 40;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (next >= kCalls) return;
    const int n = next++;
    if (runner_->IsBusy()) ++madeWhileBusy;
    runner_->Run(wxString::Format("%d * 3", n), [&, n](bool ok, const wxString& result) {
      ++answered;
      if (!ok || result != wxString::Format("%d", n * 3)) ++wrong;
    });
  });
  timer.Start(2);
  // Slow scripts: each waits about 20 ms inside the page, so timer ticks arrive meanwhile.
  for (int i = 0; i < 15; ++i) {
    wxString result;
    ASSERT_TRUE(runner_->RunNow("(function(){var e=Date.now()+20;while(Date.now()<e){}return 'slow';})()", &result));
    EXPECT_EQ(result, "slow");
  }
  timer.Stop();
  gui_test::WaitFor([&] { return runner_->GetQueuedCount() == 0 && !runner_->IsBusy(); });
  EXPECT_GT(madeWhileBusy, 0) << "no call arrived while a script ran";
  EXPECT_EQ(answered, next);
  EXPECT_EQ(wrong, 0);
  // While a script runs, a direct call is refused rather than nested.
  runner_->Run("1", [&](bool, const wxString&) {
    wxString inner;
    EXPECT_TRUE(runner_->RunNow("2", &inner));  // the callback runs outside the busy section
    EXPECT_EQ(inner, "2");
  });
}

}  // namespace
