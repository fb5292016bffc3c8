// The New dialog's model.
#include "Quillora/gui/newitem/NewItem.h"

#include "Quillora/Shared/Utility/VekException.h"

void CNewItemEditor::Init() {
  if (m_view == nullptr) return;
  m_view->EnableOK(false);
  m_view->SetItems(m_items, m_default);
}

void CNewItemEditor::Select(int index) {
  if (index < 0) {
    m_selected = -1;
    if (m_view != nullptr) {
      m_view->SetDescription(kNoItemIsSelected);
      m_view->EnableOK(false);
    }
    return;
  }
  // An index the list cannot have is not a selection; creating refuses it later.
  if (m_view != nullptr && index < static_cast<int>(m_items.size()))
    m_view->SetDescription(m_items[static_cast<size_t>(index)]->GetDescription());
  m_selected = index;
  if (m_view != nullptr) m_view->EnableOK(true);
}

CNewItemPtr CNewItemEditor::GetSelected() const {
  if (m_selected < 0 || m_selected >= static_cast<int>(m_items.size())) throw CVekException(kNoItemSelected);
  return m_items[static_cast<size_t>(m_selected)];
}
