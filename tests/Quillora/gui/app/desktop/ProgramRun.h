// The built program (build/Quillora/gui/app/quillora) as a person starts it on the test's
// desktop: its own HOME and XDG folders under one fresh root, its data folder, settings
// file and event log read from outside, and what every step of such a test checks.
#pragma once

#include <string>
#include <vector>

#include "tests/Quillora/gui/app/desktop/Desktop.h"

namespace desktop {

// The main window's and every box's title.
inline constexpr const char* kProgramTitle = "Brandvik Quillora";

class ProgramFolders {
 public:
  ProgramFolders();
  ~ProgramFolders();
  ProgramFolders(const ProgramFolders&) = delete;
  ProgramFolders& operator=(const ProgramFolders&) = delete;

  const fs::path& Root() const { return m_root; }
  fs::path DataFolder() const;
  fs::path SettingsFile() const { return DataFolder() / "Solvej.cfg"; }
  fs::path LogFile() const { return DataFolder() / "log.txt"; }
  std::string LogText() const;
  // One value of the settings file ("" when it is missing); SetSetting adds or replaces it.
  std::string Setting(const std::string& section, const std::string& key) const;
  void SetSetting(const std::string& section, const std::string& key, const std::string& value) const;
  std::vector<std::pair<std::string, std::string>> Environment() const;

 private:
  fs::path m_root;
};

// Starts the program on the desktop with the folders.
Child StartProgram(const Desktop& screen, const ProgramFolders& folders);

// Marks the folders' program as set up, with no pass of its own at start: it opens at its
// main window and waits for the user.
void SetUpWithoutAStartPass(const ProgramFolders& folders);
// Waits for the main window of the started program and activates it; 0 when it did not
// come or could not be activated.
Window ActiveMainWindow(const Desktop& screen, pid_t program);
// The title of an autoresponder's properties.
inline constexpr const char* kAutoresponderSheet = "Autoresponder Properties";

// Waits for the main window of the started program, then opens New by Alt+N: the "New"
// chooser, 0 when it did not come.
Window OpenTheNewChooser(const Desktop& screen, pid_t program);

// The white area of the main window's autoresponder list, relative to the window: the
// tallest white run near its right edge, from the grey border on its left; empty (height
// 0) while the list is not drawn.
Rect AutoresponderListArea(const Desktop& screen, Window window);
// Opens the properties of an autoresponder of the main window by the keys alone, which a
// loaded machine cannot misread as a double click can be: a click into the list's empty
// corner gives the list the keys, the key (Home for the first autoresponder, End for the
// last) selects, Return opens. The properties, 0 when they did not come.
Window OpenAutoresponder(const Desktop& screen, pid_t program, Window window, const std::string& selectKey);

// The white boxes of a message editor, top to bottom, ending with its body (the first box
// taller than 100 pixels), once at least `above` boxes show over the body; empty when they
// do not within a minute. The editor's frame can be up, or a dialog over it just gone,
// before its inside is drawn.
std::vector<Rect> EditorBoxes(const Desktop& screen, Window editor, size_t above);

// The program's main window: the normal window with the program's title (its splash
// screen, questions and boxes have that title too); 0 when there is none.
Window MainWindow(const Desktop& screen, pid_t program);
Window WaitForMainWindow(const Desktop& screen, pid_t program, std::chrono::milliseconds limit = 120s);
// A question or box of the program: a dialog with the program's title; 0 when none.
Window ProgramBox(const Desktop& screen, pid_t program);
Window WaitForProgramBox(const Desktop& screen, pid_t program, std::chrono::milliseconds limit = 120s);

// Ends the program as the desktop does at log-out (SIGTERM) and expects it to close in
// order: ended within two minutes with exit code 0.
void ExpectOrderlyEnd(Child& program);

// Runs the seeding helper beside the tests in the folders' environment: the program set
// up for the dovecot mailbox and SMTP sink on the ports, and an enabled autoresponder
// "Offers" that answers every message with the given subject and text from
// offers@example.com. True when it succeeded.
bool SeedAutoresponder(const ProgramFolders& folders, unsigned pop3Port, unsigned smtpPort, const std::string& subject,
                       const std::string& text);

// What holds at every step a test shows: no modal window of the program lies under a
// window other than its own (the dialogs it opened, which it does not block), and every
// window of the program has a title. A screenshot of the step is written either way.
void ExpectSoundWindows(const Desktop& screen, pid_t program, const std::string& step);

}  // namespace desktop
