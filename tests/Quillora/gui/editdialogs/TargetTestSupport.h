// Autoresponder rows for the message target tests.
#pragma once

#include <string>

#include "Quillora/store/MailingLists.h"

// Appends a live autoresponder reading login@pop.example.org; answers its GUID.
inline std::string AddTargetAutoresponder(CMailingLists& lists, const std::string& name, const std::string& login,
                                          bool sharedInbox) {
  CMailingList list = lists.GetAt(lists.Add());
  list.SetName(name);
  list.SetPop3Login(login);
  list.SetPop3Server("pop.example.org");
  list.SetInboxShared(sharedInbox);
  return list.GetGuid();
}
