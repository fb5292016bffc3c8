// The completeness check of a written message.
#include "Quillora/Shared/Mime/MessageCompleteness.h"

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

bool IsMessageComplete(const CMimeMessage& message) {
  return !TrimText(message.GetFrom()).empty() && !TrimText(message.GetSubject()).empty();
}
