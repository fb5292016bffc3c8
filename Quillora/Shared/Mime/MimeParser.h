// ParseMimePart: picks the C++ class for a part parsed from text; nothing else does. The
// message root and every child of a multipart come from it, so a whole tree is built by
// recursion between it and the multipart kinds (bounded by kMaxMultipartNesting).
#pragma once

#include "Quillora/Shared/Mime/MimeEntity.h"

// A new part of the right class that has read the text; never empty. Attachments stay
// one part whatever their type; multipart/alternative and /related get their kinds and
// every other multipart is mixed; text (or no Content-Type) is a text part; anything
// else a plain part.
CMimeEntityPtr ParseMimePart(std::string_view text);
