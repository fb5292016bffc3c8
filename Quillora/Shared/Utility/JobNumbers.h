// Thread job numbers: short numbers that tell the event-log lines of concurrent sender
// threads apart ("(1) ", "(2) " ...).
//
// A thread takes a number when it starts and gives it back when it ends; the most
// recently released number is handed out first, so the numbers stay small. Threads are
// told apart by Platform::CurrentThreadKey(), which is never reused, so a new thread
// cannot inherit the number of one that ended without releasing it.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/ThreadIdentity.h"

class CThreadJobNumbers {
 public:
  // The calling thread's number; false when it holds none.
  bool GetJobNumber(std::string& number) const;
  // Gives the calling thread the next number; a number it held before is dropped (neither
  // in use nor released afterwards). Always true.
  bool AssignJobNumber();
  // Pushes the calling thread's number onto the released numbers; false when it has none.
  bool ReleaseJobNumber();

 private:
  std::string NextNumber();

  mutable std::mutex m_lock;
  std::map<Platform::ThreadKey, std::string> m_numbers;
  std::vector<std::string> m_released;  // top = back
};

// The process-wide registry.
CThreadJobNumbers& GetThreadJobNumbers();
