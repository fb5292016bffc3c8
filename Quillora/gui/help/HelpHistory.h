// CHelpHistory: the pages the help window showed, for its Back and Forward buttons.
//
// The window keeps its own history rather than the browser's: the web engine leaves out
// of its history the pages the program loads itself (help requests, Contents) and keeps
// only those reached by a click, so Back would skip most of what the user saw. Every page
// the browser arrives at is reported with Arrived; a move with Back or Forward answers
// the page to load, and the arrival it causes does not count as a new visit.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CHelpHistory {
 public:
  // The browser shows url now. A new page drops the pages ahead of it.
  void Arrived(const std::string& url);

  bool CanGoBack() const { return !m_back.empty(); }
  bool CanGoForward() const { return !m_forward.empty(); }
  // The page to load for Back or Forward; nothing at either end of the history.
  std::optional<std::string> GoBack();
  std::optional<std::string> GoForward();

  const std::string& Current() const { return m_current; }

 private:
  std::vector<std::string> m_back;
  std::vector<std::string> m_forward;
  std::string m_current;
  std::optional<std::string> m_moving;  // the page a Back or Forward asked for
};
