// Back and forward lists of the help window.
#include "Quillora/gui/help/HelpHistory.h"

void CHelpHistory::Arrived(const std::string& url) {
  if (m_moving && *m_moving == url) {
    m_moving.reset();
    m_current = url;
    return;
  }
  m_moving.reset();
  // A reload of the page shown is no visit.
  if (url == m_current) return;
  if (!m_current.empty()) m_back.push_back(m_current);
  m_forward.clear();
  m_current = url;
}

std::optional<std::string> CHelpHistory::GoBack() {
  if (m_back.empty()) return std::nullopt;
  m_forward.push_back(m_current);
  m_current = m_back.back();
  m_back.pop_back();
  m_moving = m_current;
  return m_current;
}

std::optional<std::string> CHelpHistory::GoForward() {
  if (m_forward.empty()) return std::nullopt;
  m_back.push_back(m_current);
  m_current = m_forward.back();
  m_forward.pop_back();
  m_moving = m_current;
  return m_current;
}
