// Holding the event log's switches on one thread for a while.
//
// The log reads [Service] EnableLogging, LogErrorsOnly and [Execution] DebugMode for every
// entry, so that a change made on the GUI thread applies at once. While a
// CEventLogSwitchesHold lives, the entries of the thread that made it follow the switches
// as they were when it was made, without looking at the settings file for each entry (a
// rules step writes hundreds of entries per message); a change reaches the entries after
// the hold. Other threads are not affected; an inner hold on the same thread changes
// nothing.
#pragma once

class CEventLogSwitchesHold {
 public:
  CEventLogSwitchesHold();
  ~CEventLogSwitchesHold();
  CEventLogSwitchesHold(const CEventLogSwitchesHold&) = delete;
  CEventLogSwitchesHold& operator=(const CEventLogSwitchesHold&) = delete;

 private:
  bool m_outermost;
};
