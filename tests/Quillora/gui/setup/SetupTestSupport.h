// What the set-up tests share: message boxes answered from a script and recorded, the
// event log's text, and autoresponders made as the program makes them.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/base/MessageDialog.h"

namespace setup_test {

// While it lives, every AppMessageBox is answered by the next scripted answer (the box's
// default when the script is used up) and recorded; the real dialogs come back after.
class ScriptedBoxes {
 public:
  explicit ScriptedBoxes(std::deque<int> answers = {}) : m_answers(std::move(answers)) {
    Platform::SetMessageBoxHandler([this](const Platform::MessageBoxRequest& request) {
      m_boxes.push_back(request);
      if (m_answers.empty()) return Platform::DefaultMessageBoxAnswer(request.style);
      const int answer = m_answers.front();
      m_answers.pop_front();
      return answer;
    });
  }
  ~ScriptedBoxes() { InstallMessageDialogs(); }
  ScriptedBoxes(const ScriptedBoxes&) = delete;
  ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

  const std::vector<Platform::MessageBoxRequest>& Boxes() const { return m_boxes; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : m_boxes) texts.push_back(box.text);
    return texts;
  }

 private:
  std::deque<int> m_answers;
  std::vector<Platform::MessageBoxRequest> m_boxes;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string EventLogText() { return ReadWholeFile(GetEventLogPath()); }

// Every file of the data folder, concatenated: where a password must never be in clear.
inline std::string DataFolderText(const std::filesystem::path& folder) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) all += ReadWholeFile(entry.path());
  return all;
}

}  // namespace setup_test
