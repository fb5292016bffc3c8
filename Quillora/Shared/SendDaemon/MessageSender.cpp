// The sender thread and its jobs.
#include "Quillora/Shared/SendDaemon/MessageSender.h"

#include <limits>
#include <system_error>

#include "Platform/ThreadLauncher.h"
#include "Quillora/Shared/Utility/JobNumbers.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace SendDaemon {
namespace {

constexpr const char* kUnit = "MessageSender";
constexpr int kThreadNotCreatedLine = 229;

}  // namespace

void IMessageSender_SendMessageEvents::OnSendOutcome(const std::string& messageFile, const SendOutcome& outcome) {
  switch (outcome.verdict) {
    case SendOutcome::Verdict::Sent: OnSendSucceeded(messageFile); break;
    case SendOutcome::Verdict::Refused: OnSendRefused(messageFile); break;
    case SendOutcome::Verdict::Failed:
    case SendOutcome::Verdict::RecipientsRefused: OnSendFailed(messageFile); break;
  }
}

SendOutcome CMessageSender::GetLastOutcome(bool sent) const {
  SendOutcome outcome;
  outcome.verdict = sent ? SendOutcome::Verdict::Sent
                         : WasRefusedForGood() ? SendOutcome::Verdict::Refused : SendOutcome::Verdict::Failed;
  return outcome;
}

double CMessageSender::ConcreteLastDelivery::GetSecondsSince() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_at).count();
}

double CMessageSender::NoLastDelivery::GetSecondsSince() const { return std::numeric_limits<double>::max(); }

CMessageSender::CMessageSender(bool startThread) : m_lastDelivery(std::make_shared<NoLastDelivery>()) {
  if (startThread) StartThread();
}

CMessageSender::~CMessageSender() { StopThread(); }

bool CMessageSender::IsBusy() {
  std::lock_guard<std::mutex> guard(m_jobLock);
  return m_jobCode == kJobSend;
}

bool CMessageSender::Stop() {
  RequestStop();
  return true;
}

bool CMessageSender::CanSend() { return true; }

void CMessageSender::RunCustomJob(void* /*argument*/) {}

void CMessageSender::RequestStop() {
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    m_stop.store(true);
    m_jobEvent.Set();
  }
  m_stopSignal.notify_all();
}

bool CMessageSender::WaitForStopRequest(std::chrono::milliseconds timeout, const std::function<bool()>& endEarly) {
  std::unique_lock<std::mutex> guard(m_jobLock);
  return m_stopSignal.wait_for(guard, timeout, [&] { return m_stop.load() || (endEarly && endEarly()); });
}

void CMessageSender::WakeWaits() {
  { std::lock_guard<std::mutex> guard(m_jobLock); }
  m_stopSignal.notify_all();
}

void CMessageSender::StartThread() {
  if (m_thread.joinable()) StopThread();
  // A new thread starts without the stop request of the one before; a Stop from here on
  // is never lost, because the thread itself never clears it.
  m_stop.store(false);
  try {
    m_thread = Platform::StartLauncherThread([this] { ThreadProc(); });
  } catch (const std::system_error& error) {
    ThrowInternalError(kUnit, kThreadNotCreatedLine, static_cast<uint32_t>(error.code().value()));
  }
}

void CMessageSender::StopThread() {
  RequestStop();
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();  // a sender destroyed by its own callback: the thread ends by itself
    else
      m_thread.join();
  }
  std::lock_guard<std::mutex> guard(m_jobLock);
  m_jobCode = kJobNone;
}

bool CMessageSender::SendInSeparateThread(CConfiguration* configuration, const std::string& senderAddress,
                                          const std::string& recipients, const std::string& messageFile,
                                          IMessageSender_SendMessageEvents* listener) {
  if (IsBusy() || IsStopRequested()) {
    SetLastErrorText(std::string("A message is already being sent"));
    return false;
  }
  LogDebug("SendInSeparateThread");
  if (!CanSend()) return false;
  std::lock_guard<std::mutex> guard(m_jobLock);
  m_job = SendJob{configuration, senderAddress, recipients, messageFile, listener};
  m_jobCode = kJobSend;
  m_jobEvent.Set();
  return true;
}

size_t CMessageSender::LineRoomLocked() const { return m_flowing ? kFlowingLine : 1; }

bool CMessageSender::LineUpSend(CConfiguration* configuration, const std::string& senderAddress,
                                const std::string& recipients, const std::string& messageFile,
                                IMessageSender_SendMessageEvents* listener) {
  std::lock_guard<std::mutex> guard(m_jobLock);
  // Checked under the lock the thread takes to start the lined-up job, so a job is never
  // lined up behind a sender that has just gone idle (it would wait for the next job).
  if (m_jobCode != kJobSend || m_line.size() >= LineRoomLocked() || m_stop.load()) return false;
  m_line.push_back(SendJob{configuration, senderAddress, recipients, messageFile, listener});
  return true;
}

bool CMessageSender::HasRoomInLine() const {
  std::lock_guard<std::mutex> guard(m_jobLock);
  return m_jobCode == kJobSend && m_line.size() < LineRoomLocked() && !m_stop.load();
}

size_t CMessageSender::GetLineLength() const {
  std::lock_guard<std::mutex> guard(m_jobLock);
  return m_line.size();
}

bool CMessageSender::PeekNextJobFile(std::string& messageFile) const {
  std::lock_guard<std::mutex> guard(m_jobLock);
  if (m_line.empty()) return false;
  messageFile = m_line.front().messageFile;
  return true;
}

bool CMessageSender::StartLinedUpJob(bool& wake) {
  std::deque<SendJob> notStarted;
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    if (!m_line.empty() && !m_stop.load()) {
      m_job = std::move(m_line.front());
      m_line.pop_front();
      wake = m_line.size() <= 1;
      return true;
    }
    m_flowing = false;
    // Cleared under the lock that LineUpSend takes: a job is lined up only behind a
    // running one that will still look for it.
    if (m_line.empty()) {
      m_jobCode = kJobNone;
      return false;
    }
    notStarted.swap(m_line);
  }
  // Stopped: LineUpSend takes nothing more meanwhile.
  for (const SendJob& job : notStarted)
    if (job.listener != nullptr) job.listener->OnSendNotStarted(job.messageFile);
  std::lock_guard<std::mutex> guard(m_jobLock);
  m_jobCode = kJobNone;
  return false;
}

void CMessageSender::PostJob(int code) {
  std::lock_guard<std::mutex> guard(m_jobLock);
  if (code == kJobCustom)
    m_customPending = true;
  else if (code == kJobStop)
    m_stop.store(true);
  else
    m_jobCode = code;
  m_jobEvent.Set();
}

std::shared_ptr<const CMessageSender::LastDelivery> CMessageSender::GetLastDelivery() const {
  std::lock_guard<std::mutex> guard(m_jobLock);
  return m_lastDelivery;
}

void CMessageSender::RunSendJob() {
  SendJob job;
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    job = m_job;
  }
  LogDebug("Sending Job");
  bool sent = false;
  SendOutcome outcome;
  if (IsStopRequested()) {
    SetLastErrorText(std::string("The sender has been stopped."));
  } else {
    sent = Send(job.configuration, job.senderAddress, job.recipients, job.messageFile);
    outcome = GetLastOutcome(sent);  // asked of this job's send only
  }
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    m_flowing = sent;
    if (sent && job.listener != nullptr) m_lastDelivery = std::make_shared<ConcreteLastDelivery>();
  }
  if (job.listener != nullptr) job.listener->OnSendOutcome(job.messageFile, outcome);
}

void CMessageSender::ThreadProc() {
  GetThreadJobNumbers().AssignJobNumber();
  while (!IsStopRequested() || m_jobEvent.IsSignalled()) {
    m_jobEvent.Wait();
    int code = kJobNone;
    bool custom = false;
    {
      std::lock_guard<std::mutex> guard(m_jobLock);
      code = m_jobCode;
      custom = m_customPending;
      m_customPending = false;
    }
    if (code == kJobSend) {
      RunSendJob();
      // The jobs in line run next with the sender still busy; the idle event tells the
      // dispatcher that the line is getting short.
      bool wake = false;
      while (StartLinedUpJob(wake)) {
        if (Platform::Event* idle = m_idleEvent.load(); idle != nullptr && wake) idle->Set();
        RunSendJob();
      }
    }
    if (custom && !IsStopRequested()) {
      LogDebug("Custom Job");
      RunCustomJob(nullptr);
    }
    {
      std::lock_guard<std::mutex> guard(m_jobLock);
      // A send or a custom job posted meanwhile keeps the event for the next round.
      if (m_jobCode != kJobSend && !m_customPending) m_jobEvent.Reset();
    }
    if (Platform::Event* idle = m_idleEvent.load()) idle->Set();
    if (IsStopRequested() && !m_jobEvent.IsSignalled()) break;
  }
  {
    std::lock_guard<std::mutex> guard(m_jobLock);
    m_jobEvent.Reset();
  }
  GetThreadJobNumbers().ReleaseJobNumber();
}

}  // namespace SendDaemon
