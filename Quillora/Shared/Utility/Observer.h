// CSubject and CObserver: the observer pattern (a subject tells its attached observers
// about changes; the send daemon's configuration is a subject, its dispatcher an observer).
//
// Each attachment is recorded on both sides, and destroying either side removes it from
// the other, so no list ever points at a destroyed object. Neither class locks: a subject
// and its observers are used on one thread at a time.
#pragma once

#include <vector>

class CSubject;

// What a subject passes to its observers. Subjects with more to say derive from it (the
// configuration adds the key and the value that changed).
struct CSubjectChange {
  CSubject* subject = nullptr;  // set by CSubject::Notify
  virtual ~CSubjectChange() = default;
};

class CObserver {
 public:
  CObserver() = default;
  CObserver(const CObserver&) = delete;
  CObserver& operator=(const CObserver&) = delete;
  // Detaches from every subject that still lists this observer.
  virtual ~CObserver();

  // Supplied by each concrete observer; true for success.
  virtual bool Update(CSubjectChange* change) = 0;

  // Called by the subject. Detaches from the subject for the duration of Update, so that
  // if Update itself makes the subject notify again the call does not recurse into this
  // observer; re-attaches when done (also when Update throws; the exception goes on). A
  // null change or one without a subject leaves the internal error Observer(52) as the
  // last error: false.
  bool OnNotify(CSubjectChange* change);

  void AddSubject(CSubject* subject);
  void RemoveSubject(CSubject* subject);
  const std::vector<CSubject*>& GetSubjects() const { return m_subjects; }

 private:
  std::vector<CSubject*> m_subjects;
};

class CSubject {
 public:
  CSubject() = default;
  CSubject(const CSubject&) = delete;
  CSubject& operator=(const CSubject&) = delete;
  virtual ~CSubject();

  void Attach(CObserver* observer);
  void Detach(CObserver* observer);
  bool HasObserver(const CObserver* observer) const;
  void DetachAll();

  // Sets change.subject to this subject and calls OnNotify on each observer attached when
  // the notification started, in list order, every one even after a false answer; true
  // only when all answered true. An observer that was detached (or destroyed) by an
  // earlier update of the same notification is passed over; observers attached during it
  // hear from the next one.
  bool Notify(CSubjectChange& change);

  const std::vector<CObserver*>& GetObservers() const { return m_observers; }

 private:
  std::vector<CObserver*> m_observers;
};
