// The default confirmation message: the reply of "Add Lead Rule" in a new sequential
// autoresponder, which asks a new prospect to confirm the subscription.
//
// It is read from "DefaultConfirmation.eml" in the data folder. The program ships one
// (this folder's DefaultConfirmation.eml), installed beside its executable; at start-up it
// is copied into the data folder when the data folder has none, and a file the user keeps
// there is never replaced. Without the file the confirmation is an empty message.
#pragma once

#include <string>

class CMessageTemplate;

inline constexpr const char* kDefaultConfirmationFileName = "DefaultConfirmation.eml";

// The template's message := the parse of the data folder's file ("" when it is missing),
// then the template is saved. False, with the template as it was, when the file cannot be
// read; false too when the template file could not be written. Swallows every exception.
bool LoadDefaultConfirmation(CMessageTemplate& stored);

// Copies the shipped file into the data folder when the data folder has none. False when
// a copy was needed and the shipped file is missing or cannot be read or written; a file
// already in the data folder is success and stays untouched.
bool CopyShippedDefaultConfirmation(const std::string& shippedPath);
// The same with the file beside the running program.
bool CopyShippedDefaultConfirmation();
