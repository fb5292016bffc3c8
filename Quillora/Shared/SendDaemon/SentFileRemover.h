// CSentFileRemover: deletes the files of messages already delivered, on a thread of its
// own, so that a sender goes on to its next message at once.
//
// Deleting a file can cost far more than sending it (on ext4 with online discard, most of
// a millisecond, several times a message's whole exchange with a server on the same
// machine). The files handed over are no messages any more (a delivered file is renamed
// out of the "*.eml" names before it comes here), so a file that is not yet deleted is
// never sent again; after a kill, the next start removes what is left of them with the
// queue folder. The thread starts with the first file. It is woken for a batch of files,
// or a short while after the first of fewer, never for each one: a wake-up per message
// would cost the sender that hands it over about as much as the deletion. It runs at the
// lowest priority and so yields the processor to the senders (under load the files wait
// longer; they are no messages any more). On destruction it stops after the file in hand
// and leaves the rest to that clean-up, so that closing never waits for a backlog.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace SendDaemon {

class CSentFileRemover {
 public:
  CSentFileRemover() = default;
  CSentFileRemover(const CSentFileRemover&) = delete;
  CSentFileRemover& operator=(const CSentFileRemover&) = delete;
  ~CSentFileRemover();

  // Queues the file for deletion; safe from any thread. When the thread cannot be started
  // the file is deleted here.
  void Remove(const std::string& path);
  // Waits until every file queued so far is deleted.
  void WaitUntilDone();

 private:
  void Run();

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::string> m_files;
  bool m_working = false;
  // Set by WaitUntilDone: delete what is there without waiting for a batch.
  bool m_hurry = false;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace SendDaemon
