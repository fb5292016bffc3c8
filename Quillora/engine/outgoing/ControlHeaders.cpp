// Control headers of received mail; see ControlHeaders.h.
#include "Quillora/engine/outgoing/ControlHeaders.h"

#include <string>
#include <vector>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeMultipart.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/messaging/Message.h"

namespace {

// Cleans a received message by walking its MIME tree: the root's own fields first, then those of
// each part before the parts nested in it.
bool IsOutsideControlHeader(std::string_view name) {
  // The kept names are tested first because the prefixes below would take them too: "X-QO-Loop"
  // also begins with "X-Qo-" once case is ignored.
  if (Platform::EqualsNoCase(name, kLoopHeader) || Platform::EqualsNoCase(name, kMsgIdHeader) ||
      Platform::EqualsNoCase(name, kPop3MessageNumberHeader))
    return false;
  return StartsWithNoCase(name, "X-Vek-") || StartsWithNoCase(name, "X-Qo-");
}

void RemoveControlHeadersOf(CMimeEntityPtr part) {
  // Gathered before the removal, so that the field list does not change while the loop walks it; a
  // name standing twice is gathered twice.
  std::vector<std::string> names;
  for (const auto& field : part->GetHeaderList().GetFields())
    if (IsOutsideControlHeader(field.GetName())) names.push_back(field.GetName());
  // One field of a name goes per call; a name may stand several times.
  for (const std::string& name : names) part->RemoveHeader(name);
}

void RemoveControlHeadersOfParts(const CMimeEntityPtr& part) {
  if (const auto* multipart = dynamic_cast<const CMimeMultipart*>(part.Get()))
    for (const auto& child : multipart->GetParts()) {
      if (child.IsEmpty()) continue;
      RemoveControlHeadersOf(child);
      RemoveControlHeadersOfParts(child);
    }
}

}  // namespace

void RemoveOutsideControlHeaders(CMessage& received) {
  CMimeEntityPtr root = received.GetRoot();
  if (root.IsEmpty()) return;
  RemoveControlHeadersOf(root);
  RemoveControlHeadersOfParts(root);
}
