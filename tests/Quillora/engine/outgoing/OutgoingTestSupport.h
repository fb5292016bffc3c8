// What the outgoing-message tests share: a clean data folder, settings and event log per
// test, the queued files of a folder, golden files with the Date line made constant, and
// two independent readers of a queued file: Python's email package and GMime (in the
// tests of this folder, whose build names the GMime reader program).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/messaging/Message.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace outgoing_test {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A text/plain message of the header lines (each ending in "\n") and the body.
inline CMessage PlainMessage(const std::string& headers, const std::string& body) {
  CMessage message;
  message.Parse(headers + "Content-Type: text/plain; charset=utf-8\n\n" + body);
  return message;
}

class OutgoingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(GetSettingsFilePath());
    std::filesystem::remove(GetEventLogPath());
    std::filesystem::remove(Engine::GetBlockedDatabasePath());
    WriteIntSetting(1, "Execution", "DebugMode");
    queue_ = (test_home::Root() / ("queue-" + std::to_string(++serial_))).string();
    SetSentMessageSigner(nullptr);
  }
  void TearDown() override { SetSentMessageSigner(nullptr); }

  // The queued files, in name order.
  std::vector<std::filesystem::path> Queued(const std::string& folder = {}) const {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path root = folder.empty() ? queue_ : folder;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.path().extension() == ".eml") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string OnlyQueued() const {
    const auto files = Queued();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : ReadText(files.front());
  }
  static std::string LogText() { return ReadText(GetEventLogPath()); }

  // The file's text with LF line ends and the Date line's value replaced.
  static std::string Normalized(std::string text) {
    std::string lf;
    for (char c : text)
      if (c != '\r') lf.push_back(c);
    // The sending time, a new autoresponder's GUID and a new message identifier differ
    // from run to run.
    for (const auto& [field, placeholder] : {std::pair<std::string, std::string>{"\nDate: ", "<date>"},
                                             {"\nX-Vek-Origin-List-Id: ", "<guid>"},
                                             {"\nMessage-ID: ", "<message-id>"}}) {
      const size_t at = lf.find(field);
      if (at != std::string::npos)
        lf.replace(at + field.size(), lf.find('\n', at + 1) - at - field.size(), placeholder);
    }
    return lf;
  }
  // Compares with golden/<name>.eml; QUILLORA_UPDATE_GOLDEN=1 writes it instead.
  static void ExpectGolden(const std::string& text, const std::string& name) {
    const std::filesystem::path golden = std::filesystem::path(std::getenv("QUILLORA_SOURCE_DIR")) /
                                         "tests/Quillora/engine/outgoing/golden" / (name + ".eml");
    if (std::getenv("QUILLORA_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << Normalized(text);
    EXPECT_EQ(Normalized(text), ReadText(golden)) << name;
  }
  // What the command prints; it must end with status 0.
  static std::string CommandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t got;
    while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    EXPECT_EQ(pipe == nullptr ? -1 : ::pclose(pipe), 0) << command << "\n" << out;
    return out;
  }
  // The lines read_queued.py prints for the file. Where GMime reads it too, it must find
  // the same subject, recipients and header fields, and nothing to warn of.
  static std::string PythonReading(const std::filesystem::path& file) {
    const std::string out = CommandOutput("/usr/bin/python3 '" + std::string(std::getenv("QUILLORA_SOURCE_DIR")) +
                                          "/tests/Quillora/engine/outgoing/read_queued.py' '" + file.string() + "'");
#ifdef QUILLORA_GMIME_READER
    ExpectGmimeAgrees(file, out);
#endif
    return out;
  }
#ifdef QUILLORA_GMIME_READER
  // The lines read_queued_gmime prints for the file.
  static std::string GmimeReading(const std::filesystem::path& file) {
    // GLib keeps some memory to the end of the process by design.
    return CommandOutput("ASAN_OPTIONS=detect_leaks=0 '" + std::string(QUILLORA_GMIME_READER) + "' '" +
                         file.string() + "'");
  }
  static void ExpectGmimeAgrees(const std::filesystem::path& file, const std::string& pythonReading) {
    const std::string gmime = GmimeReading(file);
    EXPECT_EQ(PythonLine(gmime, "Subject"), PythonLine(pythonReading, "Subject")) << file;
    EXPECT_EQ(PythonLine(gmime, "Recipients"), PythonLine(pythonReading, "Recipients")) << file;
    EXPECT_EQ(PythonLine(gmime, "Headers"), PythonHeaderNames(pythonReading)) << file;
    EXPECT_EQ(PythonLine(gmime, "Warnings"), "") << file;
  }
  // The names of the header lines of a Python reading, comma-separated, in order, without
  // the Content- fields, which GMime keeps with the body part.
  static std::string PythonHeaderNames(const std::string& reading) {
    std::string names;
    std::istringstream lines(reading);
    for (std::string line; std::getline(lines, line) && line.rfind("Recipients: ", 0) != 0;) {
      const std::string name = line.substr(0, line.find(": "));
      if (name.rfind("Content-", 0) != 0) names += (names.empty() ? "" : ",") + name;
    }
    return names;
  }
#endif
  static std::string PythonLine(const std::string& reading, const std::string& name) {
    const std::string line = name + ": ";
    size_t at = reading.compare(0, line.size(), line) == 0 ? 0 : reading.find("\n" + line);
    if (at == std::string::npos) return "<absent>";
    if (at != 0) ++at;
    const size_t end = reading.find('\n', at);
    return reading.substr(at + name.size() + 2, end - at - name.size() - 2);
  }

  std::string queue_;
  static inline int serial_ = 0;
};

}  // namespace outgoing_test
