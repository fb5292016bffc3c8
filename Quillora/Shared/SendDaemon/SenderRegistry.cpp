// The process-wide registry of sender classes.
//
// The senders of this library register when the registry is first used rather than from
// static initialisers in their own files: a static library leaves out an object file that
// nothing refers to, and its initialiser with it.
#include "Quillora/Shared/SendDaemon/DirectMessageSender.h"
#include "Quillora/Shared/SendDaemon/MessageSender.h"
#include "Quillora/Shared/SendDaemon/NullMessageSender.h"
#include "Quillora/Shared/SendDaemon/SmtpMessageSender2.h"
#include "Quillora/Shared/Utility/LastError.h"

namespace SendDaemon {
namespace {

constexpr const char* kUnit = "MessageSender";
constexpr int kNoCreatorLine = 320;
constexpr int kUnknownNameLine = 326;
constexpr int kBadRegistrationLine = 364;

}  // namespace

bool CSenderFactory::RegisterSender(const std::string& name, Creator creator) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!creator || m_creators.count(name) != 0) {
    SetLastErrorToInvalidArguments(kUnit, kBadRegistrationLine);
    return false;
  }
  m_creators.emplace(name, std::move(creator));
  return true;
}

CMessageSender* CSenderFactory::CreateSender(const std::string& name) const {
  Creator creator;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_creators.find(name);
    if (found == m_creators.end()) {
      SetLastErrorToInvalidArguments(kUnit, kUnknownNameLine);
      return nullptr;
    }
    creator = found->second;
  }
  if (!creator) {
    SetLastErrorToInternalError(kUnit, kNoCreatorLine);
    return nullptr;
  }
  return creator();
}

CSenderFactory& GetSenderFactory() {
  static CSenderFactory* factory = [] {
    auto* made = new CSenderFactory;  // never freed: senders may be made until the process ends
    RegisterNullMessageSender(*made);
    RegisterSmtpMessageSender2(*made);
    RegisterDirectMessageSender(*made);
    return made;
  }();
  return *factory;
}

}  // namespace SendDaemon
