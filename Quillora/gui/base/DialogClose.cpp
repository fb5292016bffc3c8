// Cancelling a dialog that runs modally, in the toolkit's loop or in a native one.
#include "Quillora/gui/base/DialogClose.h"

#include <glib-object.h>

namespace {

// GTK's answer of a dialog's Cancel button (GTK_RESPONSE_CANCEL).
constexpr int kGtkResponseCancel = -6;

}  // namespace

void CancelRunningDialog(wxDialog& dialog) {
  if (dialog.IsModal()) {
    dialog.Close();
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
    return;
  }
  // Not in the toolkit's modal loop: a native box running GTK's own dialog loop, which
  // ends when the dialog gives a response.
  auto* native = static_cast<GObject*>(static_cast<void*>(dialog.GetHandle()));
  if (native != nullptr && g_signal_lookup("response", G_OBJECT_TYPE(native)) != 0) {
    g_signal_emit_by_name(native, "response", kGtkResponseCancel);
  }
}
