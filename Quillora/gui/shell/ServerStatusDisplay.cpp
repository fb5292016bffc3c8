// The status bar's texts and counters from the worker's posts.
#include "Quillora/gui/shell/ServerStatusDisplay.h"

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/worker/ServerStatus.h"

namespace {

// The three counters replace the format's "%i" marks in order. The format comes from the
// string table, so it is never handed to printf.
std::string FillCounters(const std::string& format, int received, int removed, int sent) {
  const int values[] = {received, removed, sent};
  std::string text;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // Each mark takes the next counter and the extra ++i steps over its "i": "%i/%i/%i" with 3, 2
    // and 5 gives "3/2/5". A fourth mark would stay as plain text.
    if (format.compare(i, 2, "%i") == 0 && next < 3) {
      text += std::to_string(values[next++]);
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

}  // namespace

CServerStatusDisplay::Change CServerStatusDisplay::Apply(int code, intptr_t value) {
  Change change;
  // Starts as the text already shown, so a post from the middle of a pass leaves the summary
  // alone; the two finishing codes replace it.
  std::string summary = m_summary;
  uint32_t state = 0;
  switch (static_cast<ServerStatus>(code)) {
    case ServerStatus::Preparing: state = IDS_STATUS_PROCESSING; break;
    case ServerStatus::Receiving: state = IDS_STATUS_DOWNLOADING; m_received = 0; break;
    case ServerStatus::ApplyingRules: state = IDS_STATUS_APPLYING; break;
    case ServerStatus::Sending: state = IDS_STATUS_SENDING; m_sent = 0; break;
    case ServerStatus::CleaningUp: state = IDS_STATUS_CLEANING; m_removed = 0; break;
    case ServerStatus::Finished:
    case ServerStatus::FinishedWithErrors:
      state = IDS_STATUS_BLANK;
      // Code 6 takes the complete text, the other finishing code the failure text.
      summary = FillCounters(LoadResourceString(code == 6 ? IDS_STATUS_COMPLETE : IDS_STATUS_FAILED), m_received,
                             m_removed, m_sent);
      change.passEnded = true;
      break;
    case ServerStatus::Idle: state = IDS_STATUS_BLANK; break;
    case ServerStatus::Inactive: state = IDS_STATUS_INACTIVE; break;
    case ServerStatus::Stopped: state = IDS_STATUS_STOPPED; break;
    case ServerStatus::MessageReceived: state = IDS_STATUS_DOWNLOADING; ++m_received; break;
    // One post can stand for several messages: 2 sent so far and a value of 3 make 5. Received and
    // removed go up by one per post, whatever the value.
    case ServerStatus::MessagesSent: state = IDS_STATUS_SENDING; m_sent += static_cast<int>(value); break;
    case ServerStatus::MessageRemoved: state = IDS_STATUS_CLEANING; ++m_removed; break;
    case ServerStatus::FollowingUp: state = IDS_STATUS_FOLLOWING_UP; break;
    default:
      // Thrown before a member changes, so an unknown code leaves the display as it was.
      ThrowInternalError("mainfrm", 875);
  }
  if (code != m_lastCode) {
    m_lastCode = code;
    change.codeChanged = true;
  }
  std::string stateText = LoadResourceString(state);
  // Texts are compared, not ids: Inactive and Stopped read the same, so going from one to the
  // other sets codeChanged but not stateChanged.
  if (stateText != m_state) {
    m_state = std::move(stateText);
    change.stateChanged = true;
  }
  if (summary != m_summary) {
    m_summary = std::move(summary);
    change.summaryChanged = true;
  }
  return change;
}

bool CServerStatusDisplay::ShowReady() {
  std::string ready = LoadResourceString(AFX_IDS_IDLEMESSAGE);
  if (ready == m_summary) return false;
  m_summary = std::move(ready);
  return true;
}

bool CServerStatusDisplay::CanStart() const {
  return m_lastCode == static_cast<int>(ServerStatus::Inactive) || m_lastCode == static_cast<int>(ServerStatus::Stopped);
}

bool CServerStatusDisplay::CanStop() const { return !CanStart(); }

// A finished pass is not enough: the command stays off until the worker posts Idle.
bool CServerStatusDisplay::CanSendReceive(bool haveAutoresponders) const {
  return haveAutoresponders && m_lastCode == static_cast<int>(ServerStatus::Idle);
}
