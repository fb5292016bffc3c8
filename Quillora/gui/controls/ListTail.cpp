// The follow rule of the event views' lists.
#include "Quillora/gui/controls/ListTail.h"

#include <wx/listctrl.h>

bool CListTail::IsFollowing() {
  // A hidden list has no rows in view: what the user last saw decides.
  if (!m_list->IsShownOnScreen()) return m_following;
  const long count = m_list->GetItemCount();
  m_following = count == 0 || m_list->GetTopItem() + m_list->GetCountPerPage() >= count;
  return m_following;
}

void CListTail::ShowNewest() {
  const long last = m_list->GetItemCount() - 1;
  if (last >= 0) m_list->EnsureVisible(last);
}
