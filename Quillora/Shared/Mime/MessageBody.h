// Helpers of the message body operations (CMimeMessage::GetBody ... SaveEmbeddedImage,
// in MessageBody.cpp): the plain form of a part tree, content identifiers, and the file
// name under which an embedded picture is written out.
#pragma once

#include "Quillora/Shared/Mime/MimeEntity.h"

#include <string>
#include <string_view>

// Searching the part and its descendants, skipping attachments: the decoded body of the
// earliest text/plain part; failing that, the earliest text/html part converted to plain
// text; failing that, "".
std::string GetPlainTextOfPart(const CMimeEntityPtr &part);
// A new text/plain part holding the plain text of an HTML part; empty when the HTML
// cannot be converted.
CMimeEntityPtr HtmlPartToTextPart(const CMimeEntityPtr &part);
// The earliest text/plain part in the part's subtree, returned as is (no copy); when there
// is none, a new plain part converted from the earliest text/html one; otherwise empty.
CMimeEntityPtr FindPlainTextPart(const CMimeEntityPtr &part);
// A new content identifier: a GUID in the form "XXXXXXXXXXXX$xxxx$XXXX$XXXXXXXXXXXX".
std::string NewContentId();

// A file name from a message made safe to create in a folder: only its last component,
// without control bytes, never "", "." or "..". The name comes from received mail.
std::string SafeFileNameFromMessage(std::string_view name);
// Creates a new empty file for the name in the folder ("name.ext", else "name-2.ext",
// "name-3.ext" ...) without ever opening an existing entry, and returns its path. Throws
// CVekException with the platform's reason when none can be created.
std::string CreateUniqueNamedFile(std::string_view folder, std::string_view safeName);
