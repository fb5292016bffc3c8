// Thread job numbers: assignment, reuse of released numbers, lookup per thread.
#include "Quillora/Shared/Utility/JobNumbers.h"

#include <algorithm>
#include <cstdlib>

bool CThreadJobNumbers::GetJobNumber(std::string& number) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_numbers.find(Platform::CurrentThreadKey());
  if (it == m_numbers.end()) return false;
  number = it->second;
  return true;
}

bool CThreadJobNumbers::AssignJobNumber() {
  std::lock_guard<std::mutex> guard(m_lock);
  // NextNumber runs before the new entry is stored, so a number this thread still holds counts as
  // taken: a lone thread holding "1", with nothing released, gets "2".
  m_numbers[Platform::CurrentThreadKey()] = NextNumber();
  return true;
}

bool CThreadJobNumbers::ReleaseJobNumber() {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_numbers.find(Platform::CurrentThreadKey());
  if (it == m_numbers.end()) return false;
  m_released.push_back(std::move(it->second));
  m_numbers.erase(it);
  return true;
}

// The caller must hold m_lock; locking it again here would be undefined, because std::mutex is not
// recursive.
std::string CThreadJobNumbers::NextNumber() {
  if (!m_released.empty()) {
    std::string number = std::move(m_released.back());
    m_released.pop_back();
    return number;
  }
  // Reached only when no released number waits. Gaps are not filled: with "1" and "3" held the
  // result is "4".
  int highest = 0;
  for (const auto& entry : m_numbers) highest = std::max(highest, std::atoi(entry.second.c_str()));
  return std::to_string(highest + 1);
}

CThreadJobNumbers& GetThreadJobNumbers() {
  // Never destroyed: sender threads may still log while the program exits.
  static CThreadJobNumbers* numbers = new CThreadJobNumbers;
  return *numbers;
}
