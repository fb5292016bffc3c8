// What the attachments dialog does to the message, without the window: the names it
// lists, the reload switch, adding a file and deleting a selection.
//
// Entry i of the dialog's list is attachment i of the message; every function here keeps
// that true when the list makes the same step (an added name appended, each removed index
// deleted as it is reported).
#pragma once

#include <functional>
#include <string>
#include <vector>

class CMimeMessage;

std::vector<std::string> AttachmentNames(const CMimeMessage& message);

// Whether the message asks for its attachments to be read again from their files before
// it is sent ("X-Qo-Update-Attachments" not empty).
bool IsAttachmentReloadOn(const CMimeMessage& message);
// Writes "Yes", or removes the field.
void SetAttachmentReload(CMimeMessage& message, bool on);

// Attaches the file (a file already attached is attached again) and marks the new part
// with the path it came from; answers the name the list shows for it. A file that cannot
// be read throws CVekException and leaves the message as it was.
std::string AddAttachmentFile(CMimeMessage& message, const std::string& path);

// Deleting from a list of more than one entry asks first, even for a single entry.
bool AttachmentDeletionNeedsQuestion(size_t entryCount);

// Removes the attachments at the indices (any order, duplicates and indices past the end
// ignored), highest first, calling removed(index) right after each so that a list drops
// the same entry. Answers the entry to give the focus mark afterwards: the one that
// followed the highest removed entry, else the one before the lowest, -1 when none is
// left or nothing was removed.
long DeleteAttachments(CMimeMessage& message, std::vector<long> indices, const std::function<void(long)>& removed);
