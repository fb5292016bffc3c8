// CWebRepository: the client of the click-tracking service, as the link collection's
// remote repository.
//
// Synchronize asks the service about one link: a link without an identifier is created
// there (it gets the identifier and 0 clicks); one with an identifier is updated and
// then its clicks are fetched. Name and impressions never travel. After a link is done
// the progress scope, when given, moves by one. An answer that is not good throws
// CVekException whose message is the whole answer (or the no-answer text when none came
// whole); the progress then stays where it was.
//
// HttpGet: one GET with the service's user agent; the answer's body is read whatever
// the HTTP status, since the service speaks through the body alone.
#pragma once

#include <string>

#include "Quillora/gui/linktracker/LinkTracker.h"

class CWaitScope;

class CWebRepository : public LinkTracker::CLinkTracker::IRemoteRepository {
 public:
  // script: the address of the service's tracking script; progress is not owned.
  CWebRepository(std::string script, CWaitScope* progress);

  LinkTracker::CLink Synchronize(const LinkTracker::CLink& link) override;

  static std::string HttpGet(const std::string& url);

 private:
  // The answer, which must be good.
  static std::string Ask(const std::string& url);

  std::string m_script;
  CWaitScope* m_progress;
};
