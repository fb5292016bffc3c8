// Message properties read from and written to the composer's message.
#include "Quillora/gui/editdialogs/MessageProperties.h"

#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "Quillora/messaging/Message.h"

// Translates between message fields and the dialog's values, in a pair of functions for each
// direction. The two number mappings undo each other only for 1, 3 and 5: a priority of 2 reads as
// normal and is written back as 3.
int ImportanceFromPriority(int priority) {
  switch (priority) {
    case 5: return kImportanceLow;
    case 1: return kImportanceHigh;
    default: return kImportanceNormal;
  }
}

int PriorityFromImportance(int importance) {
  switch (importance) {
    case kImportanceLow: return 5;
    case kImportanceHigh: return 1;
    default: return 3;
  }
}

CMessageProperties ReadMessageProperties(const CMimeMessageComposer& composer) {
  const CMimeMessage& message = composer.GetMessage();
  CMessageProperties properties;
  properties.importance = ImportanceFromPriority(composer.GetPriority());
  properties.returnPath = message.GetHeader(kSenderOverrideHeader);
  // Letter case counts: whatever prepares the message signs only on this exact value.
  properties.addSignature = message.GetHeader(kShouldSignHeader) == "YES";
  return properties;
}

void WriteMessageProperties(CMimeMessageComposer& composer, const CMessageProperties& properties) {
  // A reference into the composer, so the SetHeader calls change the edited message itself. The
  // priority goes through the composer instead, as it does when read.
  CMimeMessage& message = composer.GetMessage();
  message.SetHeader(kSenderOverrideHeader, properties.returnPath);
  composer.SetPriority(PriorityFromImportance(properties.importance));
  message.SetHeader(kShouldSignHeader, properties.addSignature ? "YES" : "");
}
