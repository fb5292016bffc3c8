// The editor's dialogs, each behind its entry of the editor's table.
#include "Quillora/gui/editdialogs/EditorDialogsInstall.h"

#include "Quillora/gui/editdialogs/AttachmentsDialog.h"
#include "Quillora/gui/editdialogs/InsertDataFieldDialog.h"
#include "Quillora/gui/editdialogs/InsertLinkDialog.h"
#include "Quillora/gui/editdialogs/MessageAdvancedDialog.h"
#include "Quillora/gui/editdialogs/PropertyDialog.h"
#include "Quillora/gui/editdialogs/RecipientMailingListsDlg.h"
#include "Quillora/gui/editor/EditorDialogs.h"
#include "Quillora/gui/base/WxText.h"

// Fills the table returned by EditorDialogs() with captureless lambdas, so a caller needs only the
// table and not the dialog classes. Each entry builds its dialog on the stack, runs it modally and
// takes the result before the dialog is destroyed. Entries that give back a value return nullopt
// on anything but OK. The two message entries pass on a reference, so their dialogs work on the
// caller's own object.
void InstallEditorDialogs() {
  CEditorDialogs& dialogs = EditorDialogs();
  dialogs.editMessageProperties = [](wxWindow* parent, CMimeMessageComposer& composer) {
    CMessageAdvancedDialog dialog(composer, parent);
    return dialog.ShowModal() == wxID_OK;
  };
  dialogs.editAttachments = [](wxWindow* parent, CMimeMessage& message) {
    CAttachmentsDialog dialog(message, parent);
    dialog.ShowModal();
  };
  dialogs.chooseTargets = [](wxWindow* parent, const CMimeMessageComposer::RecipientMailingLists& current)
      -> std::optional<CMimeMessageComposer::RecipientMailingLists> {
    CRecipientMailingListsDlg dialog(current, parent);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetRecipient();
  };
  dialogs.pickDataField = [](wxWindow* parent, const DataFieldsPtr& catalogue) -> std::optional<std::string> {
    CInsertDataFieldDialog dialog(catalogue, parent);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPlaceholder();
  };
  dialogs.editLinkAddress = [](wxWindow* parent, const std::string& address,
                               const DataFieldsPtr& catalogue) -> std::optional<std::string> {
    CInsertLinkDialog dialog(address, catalogue, parent);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    // May be an empty string: OK on an empty box is an answer, distinct from the nullopt of a
    // cancelled dialog.
    return dialog.GetUrl();
  };
  dialogs.editProperties = [](wxWindow* parent, const std::string& title,
                              const CEditorDialogs::Properties& values) -> std::optional<CEditorDialogs::Properties> {
    CPropertyDialog dialog(ToWxString(title), parent);
    for (const auto& [name, value] : values)
      dialog.AddProperty(std::make_shared<CPropertyDialog::PropertyImpl>(name, value));
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    CEditorDialogs::Properties edited;
    // Walks the original list again, so the result keeps its names and order: A=1, B=2 with B
    // changed to 5 gives A=1, B=5. The lookup by name cannot miss, since every name was added
    // above.
    for (const auto& [name, value] : values) edited.emplace_back(name, dialog.GetValue(name));
    return edited;
  };
  // The colour stays with the toolkit's own dialog (an empty entry).
}
