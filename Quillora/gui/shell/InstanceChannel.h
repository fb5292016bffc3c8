// How a second start reaches the running instance: a unix socket beside the instance
// lock, on which the running instance takes "activate" and raises its window.
//
// The running instance binds the socket once its main window exists and serves one
// request at a time on a thread of its own. A request counts only when the connecting
// process runs under the same user (the peer's credentials are checked, whatever the
// socket file's mode); it is handed to the activate function, which raises the window on
// the GUI thread and answers once that is done. The answer "ok" goes back only then, so
// a second start that hears nothing in its time limit knows that no window came up.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// The socket's path for a data folder: "instance.sock" in it, or, when that path is too
// long for a socket address, a name made from the folder in $XDG_RUNTIME_DIR (else the
// temporary folder).
std::string GetInstanceSocketPath(const std::string& dataFolder);

// Asks the instance listening on path to come to the front; true when it answered "ok"
// within the limit.
bool ActivateRunningInstance(const std::string& socketPath,
                             std::chrono::milliseconds limit = std::chrono::seconds(5));

class CInstanceListener {
 public:
  // Runs on the listener's thread; answers true once the window is raised.
  using Activate = std::function<bool()>;

  CInstanceListener() = default;
  ~CInstanceListener() { Stop(); }
  CInstanceListener(const CInstanceListener&) = delete;
  CInstanceListener& operator=(const CInstanceListener&) = delete;

  // Binds path (a socket file left there by an instance that died is replaced: the caller
  // holds the instance lock) and starts serving. False when it cannot bind.
  bool Start(const std::string& path, Activate activate);
  // Stops serving and removes the socket file.
  void Stop();

  int ActivationCount() const { return m_activations.load(); }
  int RefusedCount() const { return m_refused.load(); }

 private:
  void Serve();
  void Answer(int connection);

  std::string m_path;
  Activate m_activate;
  int m_listenFd = -1;
  int m_stopPipe[2] = {-1, -1};
  std::thread m_thread;
  std::atomic<int> m_activations{0};
  std::atomic<int> m_refused{0};
};
