// The tracking service's client over the program's HTTP GET.
#include "Quillora/gui/trackingservice/WebRepository.h"

#include "Platform/HttpGet.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/trackingservice/TrackingProtocol.h"

CWebRepository::CWebRepository(std::string script, CWaitScope* progress)
    : m_script(std::move(script)), m_progress(progress) {}

std::string CWebRepository::HttpGet(const std::string& url) {
  Platform::HttpGetOptions options;
  options.userAgent = ClickTracking::kUserAgent;
  Platform::HttpGetAnswer answer;
  Platform::HttpGetText(url, options, answer);
  // A status other than 200 still brings the service's words; only a transfer that
  // broke off (or never began) has no answer to show.
  return answer.complete ? answer.body : std::string(ClickTracking::kNoAnswerText);
}

std::string CWebRepository::Ask(const std::string& url) {
  std::string reply = HttpGet(url);
  if (!ClickTracking::IsGoodReply(reply)) ThrowVekException(reply, 0);
  return reply;
}

LinkTracker::CLink CWebRepository::Synchronize(const LinkTracker::CLink& link) {
  LinkTracker::CLink known = link;
  if (link.GetRemoteId().empty()) {
    const std::string reply = Ask(ClickTracking::CreateRequestUrl(m_script, link.GetUrl()));
    known.SetRemoteId(ClickTracking::ReadCreatedId(reply));
    known.SetClicks(0);
  } else {
    Ask(ClickTracking::UpdateRequestUrl(m_script, link.GetUrl(), link.GetRemoteId()));
    const std::string reply = Ask(ClickTracking::StatisticsRequestUrl(m_script, link.GetRemoteId()));
    known.SetClicks(ClickTracking::ReadClickCount(reply));
  }
  if (m_progress != nullptr) m_progress->StepProgress(1);
  return known;
}
