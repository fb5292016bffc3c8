// The commit of one processed message as a step that a killed process never leaves half
// done: what the rules produced for it goes from its temporary folders to the sending
// accounts' folders and the mailbox's ".Trash", and the message leaves the inbox.
//
// A record folder named after the message ("<inbox>/.Committing/<batch>-<file>") first
// takes the temporary folders (renamed in) and the list of where each goes. Then the
// message file itself moves into the record: that rename decides the commit, for the inbox
// no longer holds the message and the record holds all that is left to do. Then the queued
// files move on and the record goes. A record found before a rules step with the message in
// it is finished then; one without it is removed, and its message, still in the inbox, is
// processed again. So a message is answered once, whatever moment a kill comes.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A temporary queue folder and the folder its messages go to.
using CommitMove = std::pair<std::string, std::string>;

// Commits the message; failures raise CVekException. A failure after the message moved
// into the record leaves the rest to FinishInterruptedCommits.
void CommitProcessedMessage(const std::string& messagePath, const std::string& inboxFolder,
                            const std::vector<CommitMove>& moves);

// Finishes or removes every record of the inbox folder (see above); failures raise
// CVekException.
void FinishInterruptedCommits(const std::string& inboxFolder);
