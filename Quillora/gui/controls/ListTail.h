// CListTail: how a list that grows at its bottom (the event views) keeps its newest row in
// view. New rows bring the newest into view unless the user has scrolled up from the
// bottom to read older ones; the list then stays where the user left it until the user
// scrolls back down to the last row. While the list is not on the screen it goes on as it
// did when it was last seen.
#pragma once

class wxListCtrl;

class CListTail {
 public:
  explicit CListTail(wxListCtrl* list) : m_list(list) {}

  // Asked before rows are added: whether the newest row is to be brought into view after.
  bool IsFollowing();
  // What IsFollowing answered last (for a list being shown again, before its layout).
  bool WasFollowing() const { return m_following; }
  // Brings the last row into view.
  void ShowNewest();

 private:
  wxListCtrl* m_list;
  bool m_following = true;
};
