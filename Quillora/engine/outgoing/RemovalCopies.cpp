// The copies that mark a received message for removal; see RemovalCopies.h.
#include "Quillora/engine/outgoing/RemovalCopies.h"

#include "Quillora/engine/outgoing/QueueFolders.h"

namespace {

thread_local CRemovalCopies* t_copies = nullptr;

}  // namespace

CRemovalCopies::CRemovalCopies() : m_outermost(t_copies == nullptr) {
  if (m_outermost) t_copies = this;
}

CRemovalCopies::~CRemovalCopies() {
  if (m_outermost) t_copies = nullptr;
}

void CRemovalCopies::SetAutoresponder(int row) {
  if (t_copies != nullptr) t_copies->m_row = row;
}

bool CRemovalCopies::Wanted(const std::string& trashFolder) const {
  const auto first = m_firstWriter.find(trashFolder);
  return first == m_firstWriter.end() || first->second == m_row;
}

void CRemovalCopies::Written(const std::string& trashFolder) { m_firstWriter.emplace(trashFolder, m_row); }

void QueueForRemoval(const CMessage& message, const std::string& trashFolder) {
  CRemovalCopies* copies = t_copies;
  if (copies != nullptr && !copies->Wanted(trashFolder)) return;
  QueueMessage(message, trashFolder);
  // Noted once written: a copy that failed marks nothing.
  if (copies != nullptr) copies->Written(trashFolder);
}
