// The hourly update step and its notice window.
#include "Quillora/gui/tools/LiveUpdateNotice.h"

#include <cstdlib>

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/WxText.h"

namespace {
constexpr int kWrapWidth = 420;
constexpr int kMargin = 8;
}  // namespace

CLiveUpdateNotice::CLiveUpdateNotice(wxWindow* mainWindow, const std::string& text)
    : wxPopupWindow(mainWindow, wxBORDER_SIMPLE) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
  m_text = new wxStaticText(this, wxID_ANY, wxString());
  m_text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
  // SetLabelText: the service's text is shown as it is, never read as mnemonics or markup.
  m_text->SetLabelText(ToWxString(text));
  m_text->Wrap(kWrapWidth);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_text, 0, wxALL, kMargin);
  SetSizerAndFit(sizer);

  // The lower right corner of the main window's client area, inside it.
  const wxPoint corner = mainWindow->ClientToScreen(wxPoint(mainWindow->GetClientSize().x, mainWindow->GetClientSize().y));
  const wxSize size = GetSize();
  SetPosition(wxPoint(std::max(0, corner.x - size.x - kMargin), std::max(0, corner.y - size.y - kMargin)));

  const auto close = [this](wxMouseEvent&) { Destroy(); };
  Bind(wxEVT_LEFT_DOWN, close);
  m_text->Bind(wxEVT_LEFT_DOWN, close);
}

CLiveUpdateMonitor::CLiveUpdateMonitor(wxWindow* mainWindow, std::string serviceAddress, int buildNumber)
    : m_mainWindow(mainWindow), m_checker(std::move(serviceAddress), buildNumber), m_timer(this) {
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Step(); });
  m_timer.Start(kPeriodMilliseconds);
  Step();
}

CLiveUpdateMonitor::~CLiveUpdateMonitor() {
  m_timer.Stop();
  m_checker.Stop();
  if (m_notice) m_notice->Destroy();
}

void CLiveUpdateMonitor::Step() {
  if (ReadIntSettingByKey(kLiveUpdate) == 0) {
    // The timer keeps running, so the setting, once switched on, is seen within the hour.
    m_checker.Stop();
    return;
  }
  m_timer.Stop();
  m_checker.Stop();
  if (m_checker.HasNews()) {
    if (m_notice) m_notice->Destroy();
    m_notice = new CLiveUpdateNotice(m_mainWindow, m_checker.GetReply());
    m_notice->Show();
  }
  m_timer.Start(kPeriodMilliseconds);
  m_checker.Start();
}

namespace {

std::string& OtherServiceAddress() {
  static std::string address;  // GUI thread only
  return address;
}

}  // namespace

std::unique_ptr<CLiveUpdateMonitor> CreateLiveUpdateMonitor(wxWindow* mainWindow) {
  const std::string& other = OtherServiceAddress();
  return std::make_unique<CLiveUpdateMonitor>(mainWindow, other.empty() ? DefaultLiveUpdateAddress() : other,
                                              std::atoi(GetBuildNumber().c_str()));
}

void SetLiveUpdateServiceAddress(std::string address) { OtherServiceAddress() = std::move(address); }
