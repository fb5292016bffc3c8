/*
 * Checks which button ShowMessageBox reports when no real box is shown, and what overrides that. A
 * headless call is logged and answers its default button, a preset answer replaces the default,
 * and an installed handler takes the call over without logging.
 */
#include "Platform/MessageBox.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace Platform;

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageBoxLogSink([this](const MessageBoxRequest& r) { logged.push_back(r.text); });
  }
  // These settings outlive a test, and the sink holds this fixture's address, so it has to be
  // cleared before the fixture goes away.
  void TearDown() override {
    SetMessageBoxLogSink({});
    SetMessageBoxHandler({});
    SetHeadlessMessageBoxAnswer(0);
  }
  std::vector<std::string> logged;
};

TEST_F(MessageBoxTest, HeadlessBoxesLogAndAnswerTheirDefaultButton) {
  struct Case {
    uint32_t style;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowMessageBox("Question?", c.style), c.answer) << c.style;
  EXPECT_EQ(logged.size(), std::size(cases));
  EXPECT_EQ(logged[0], "Question?");
}

TEST_F(MessageBoxTest, PresetAnswerAndInstalledHandlerWin) {
  SetHeadlessMessageBoxAnswer(IDNO);
  // The default of MB_YESNO is IDYES, so IDNO can come only from the preset.
  EXPECT_EQ(ShowMessageBox("Delete?", MB_YESNO), IDNO);
  SetMessageBoxHandler([](const MessageBoxRequest& r) { return r.style == MB_OKCANCEL ? IDCANCEL : IDOK; });
  EXPECT_EQ(ShowMessageBox("Go on?", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(logged.size(), 1u);  // the real box is not logged
}

}  // namespace
