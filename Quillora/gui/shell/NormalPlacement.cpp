// The normal place of a top-level window; see NormalPlacement.h.
#include "Quillora/gui/shell/NormalPlacement.h"

#include <utility>

#include <wx/toplevel.h>

#include "Quillora/gui/base/FramePlace.h"

CNormalPlacement::CNormalPlacement(wxTopLevelWindow& window) : m_window(window) {
  m_window.Bind(wxEVT_SIZE, &CNormalPlacement::OnSize, this);
  m_window.Bind(wxEVT_MOVE, &CNormalPlacement::OnMove, this);
  m_window.Bind(wxEVT_IDLE, &CNormalPlacement::OnIdle, this);
}

CNormalPlacement::~CNormalPlacement() {
  // The window outlives this part of it by its own destruction, which may still send events.
  m_window.Unbind(wxEVT_SIZE, &CNormalPlacement::OnSize, this);
  m_window.Unbind(wxEVT_MOVE, &CNormalPlacement::OnMove, this);
  m_window.Unbind(wxEVT_IDLE, &CNormalPlacement::OnIdle, this);
}

void CNormalPlacement::OnSize(wxSizeEvent& event) {
  event.Skip();
  m_moved = true;
}

void CNormalPlacement::OnMove(wxMoveEvent& event) {
  event.Skip();
  m_moved = true;
}

void CNormalPlacement::Placed(const wxRect& place, bool toOtherState) {
  m_normal = place;
  m_settling = toOtherState;
  m_moved = false;
}

wxRect CNormalPlacement::Current() const {
  const bool normal = m_window.IsShown() && !m_window.IsIconized() && !m_window.IsMaximized();
  return normal && !m_settling && !m_normal.IsEmpty() ? FramePlace(m_window) : m_normal;
}

void CNormalPlacement::OnIdle(wxIdleEvent& event) {
  event.Skip();
  if (m_normal.IsEmpty() || !m_window.IsShown()) return;
  if (m_window.IsIconized() || m_window.IsMaximized()) {
    // There now: what it shows from here on is the other state's.
    m_settling = false;
    m_moved = false;
    return;
  }
  if (m_settling || !std::exchange(m_moved, false)) return;
  m_normal = FramePlace(m_window);
}
