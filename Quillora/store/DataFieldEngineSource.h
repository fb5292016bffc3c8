// Connects the data-field values that rule entries hold (DataFieldValues.h) to the
// message library's data-field engine (DataFields.h). The store links the engine, the
// engine knows nothing of the store, so the program's start-up calls this once, before
// the first rule is matched; the mail thread and the window's thread then each see their
// own current fields.
#pragma once

// Installs the engine as the source of field values: a field's value is the text a
// plain-text expansion of "$(" name ")" would insert at that moment (aliases such as
// "Sender-Email" resolved, HTML values brought to plain text, the user's own placeholders
// inside values expanded); the calling thread's current fields stay unchanged.
void InstallDataFieldValueSource();
