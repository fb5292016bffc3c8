// The observer pattern: two-sided attachment records and notification.
#include "Quillora/Shared/Utility/Observer.h"

#include <algorithm>

#include "Quillora/Shared/Utility/LastError.h"

namespace {

// The line that the internal error of a malformed change has always named.
constexpr int kNullChangeLine = 52;

}  // namespace

CObserver::~CObserver() {
  const std::vector<CSubject*> subjects = m_subjects;
  for (CSubject* subject : subjects) {
    if (subject->HasObserver(this)) subject->Detach(this);
  }
}

bool CObserver::OnNotify(CSubjectChange* change) {
  if (change == nullptr || change->subject == nullptr) {
    SetLastErrorToInternalError("Observer", kNullChangeLine);
    return false;
  }
  CSubject* subject = change->subject;
  subject->Detach(this);
  bool result = false;
  try {
    result = Update(change);
  } catch (...) {
    subject->Attach(this);
    throw;
  }
  subject->Attach(this);
  return result;
}

void CObserver::AddSubject(CSubject* subject) {
  if (subject == nullptr) return;
  if (std::find(m_subjects.begin(), m_subjects.end(), subject) == m_subjects.end()) {
    m_subjects.push_back(subject);
  }
}

void CObserver::RemoveSubject(CSubject* subject) {
  std::erase(m_subjects, subject);
}

CSubject::~CSubject() { DetachAll(); }

void CSubject::Attach(CObserver* observer) {
  if (observer == nullptr || HasObserver(observer)) return;
  m_observers.push_back(observer);
  observer->AddSubject(this);
}

void CSubject::Detach(CObserver* observer) {
  auto it = std::find(m_observers.begin(), m_observers.end(), observer);
  if (it == m_observers.end()) return;
  m_observers.erase(it);
  observer->RemoveSubject(this);
}

bool CSubject::HasObserver(const CObserver* observer) const {
  return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
}

void CSubject::DetachAll() {
  const std::vector<CObserver*> observers = m_observers;
  for (CObserver* observer : observers) {
    if (HasObserver(observer)) Detach(observer);
  }
}

bool CSubject::Notify(CSubjectChange& change) {
  change.subject = this;
  const std::vector<CObserver*> observers = m_observers;
  bool allSucceeded = true;
  for (CObserver* observer : observers) {
    // An earlier update may have detached this observer or destroyed it (its destructor
    // detaches it): calling it through the copy could reach freed memory.
    if (!HasObserver(observer)) continue;
    if (!observer->OnNotify(&change)) allSucceeded = false;
  }
  return allSucceeded;
}
