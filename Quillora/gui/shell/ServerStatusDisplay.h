// What the main window's status bar shows of the worker, kept apart from the window.
//
// The worker posts {code, value} pairs (ServerStatus). Apply turns one pair into the two
// pane texts (summary and state) and the pass counters: received, removed from the
// server and sent. The summary of a pass that ended with errors, whichever step failed,
// says so and points to the Events view, where the error lines are. The counters start
// at zero with the steps that produce them, so the summary of a finished pass shows that
// pass's numbers; a send-only pass has no receive or clean-up step and keeps the last
// full pass's received and removed counts. A code the
// worker never posts is a fault of the program and raises the internal error.
//
// The last code also decides which of Start, Stop and Send/Receive may be used; until the
// first post the server counts as stopped, so Start is offered at once.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/StringTable.h"

inline constexpr uint32_t IDS_STATUS_PROCESSING = 63000;
inline constexpr uint32_t IDS_STATUS_DOWNLOADING = 63001;
inline constexpr uint32_t IDS_STATUS_APPLYING = 63002;
inline constexpr uint32_t IDS_STATUS_CLEANING = 63003;
inline constexpr uint32_t IDS_STATUS_SENDING = 63004;
inline constexpr uint32_t IDS_STATUS_INACTIVE = 63005;
inline constexpr uint32_t IDS_STATUS_STOPPED = 63006;
inline constexpr uint32_t IDS_STATUS_BLANK = 63007;
inline constexpr uint32_t IDS_STATUS_COMPLETE = 63008;
inline constexpr uint32_t IDS_STATUS_FAILED = 63009;
inline constexpr uint32_t IDS_STATUS_FOLLOWING_UP = 63010;
inline constexpr uint32_t AFX_IDS_IDLEMESSAGE = 57345;
inline constexpr Platform::StringTableEntry kServerStatusStrings[] = {
    {IDS_STATUS_PROCESSING, "IDS_STATUS_PROCESSING", "Processing mail"},
    {IDS_STATUS_DOWNLOADING, "IDS_STATUS_DOWNLOADING", "Checking for messages to download "},
    {IDS_STATUS_APPLYING, "IDS_STATUS_APPLYING", "Processing messages"},
    {IDS_STATUS_CLEANING, "IDS_STATUS_CLEANING", "Checking for messages to clean up "},
    {IDS_STATUS_SENDING, "IDS_STATUS_SENDING", "Sending messages"},
    {IDS_STATUS_INACTIVE, "IDS_STATUS_INACTIVE", "Server is inactive"},
    {IDS_STATUS_STOPPED, "IDS_STATUS_STOPPED", "Server is inactive"},
    {IDS_STATUS_BLANK, "IDS_STATUS_BLANK", " "},
    {IDS_STATUS_COMPLETE, "IDS_STATUS_COMPLETE",
     "Mail processing complete.   Received: %i.   Removed from server: %i.   Sent: %i."},
    // Where to look comes before the counts: the pane cuts a long text at its end.
    {IDS_STATUS_FAILED, "IDS_STATUS_FAILED",
     "Error occurred while processing mail. See the Events view for details.   Received: %i.   Removed from "
     "server: %i.   Sent: %i."},
    {IDS_STATUS_FOLLOWING_UP, "IDS_STATUS_FOLLOWING_UP", "Following up"},
    {AFX_IDS_IDLEMESSAGE, "AFX_IDS_IDLEMESSAGE", "Ready"},
};
inline const Platform::StringTableRegistration kServerStatusStringsRegistered{kServerStatusStrings};

// How long the summary of a finished pass stays before "Ready" returns.
inline constexpr int kSummaryMilliseconds = 5000;

class CServerStatusDisplay {
 public:
  // What one post changed, for the window to act on.
  struct Change {
    bool codeChanged = false;   // the tool bars' enabled commands may differ now
    bool summaryChanged = false;
    bool stateChanged = false;
    bool passEnded = false;     // show "Ready" after kSummaryMilliseconds
  };

  Change Apply(int code, intptr_t value);
  // The summary goes back to "Ready" (the timer after a finished pass).
  bool ShowReady();

  const std::string& Summary() const { return m_summary; }
  const std::string& State() const { return m_state; }
  int LastCode() const { return m_lastCode; }
  int Received() const { return m_received; }
  int Removed() const { return m_removed; }
  int Sent() const { return m_sent; }

  // Update rules of the server commands.
  bool CanStart() const;
  bool CanStop() const;
  bool CanSendReceive(bool haveAutoresponders) const;

 private:
  std::string m_summary = LoadResourceString(AFX_IDS_IDLEMESSAGE);
  std::string m_state = LoadResourceString(IDS_STATUS_BLANK);
  int m_lastCode = 10;  // stopped until the worker says otherwise
  int m_received = 0;
  int m_removed = 0;
  int m_sent = 0;
};
