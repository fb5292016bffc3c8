// Queue folders: folders of batch subfolders holding "*.eml" message files, from which the
// send daemon delivers. Writing a message into one, moving every message of one into
// another, and the two inbox-side folders the receive pass uses.
#pragma once

#include <string>

class CMessage;

// Writes the message as it stands into a batch subfolder with room (made when none has
// any); CVekException with the last-error text when it cannot be written.
void QueueMessage(const CMessage& message, const std::string& queueFolder);
// Moves every queued file of the source into the target's batch subfolders, then deletes
// the source when nothing is left in it. A file that cannot be moved throws CVekException;
// the files moved before it stay moved.
void MoveQueuedMessages(const std::string& sourceFolder, const std::string& targetFolder);
bool IsQueueFolderEmpty(const std::string& folder);
// "Mail/Inbox/.Reports" in the data folder. False with the last-error text on failure.
bool GetReportsFolder(std::string& folder);
// The inbox folder's ".Trash". False with the last-error text on failure.
bool GetTrashFolder(const std::string& inboxFolder, std::string& folder);
