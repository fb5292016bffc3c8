// The table of the editor's dialogs.
#include "Quillora/gui/editor/EditorDialogs.h"

CEditorDialogs& EditorDialogs() {
  static CEditorDialogs dialogs;
  return dialogs;
}
