// The small dialogs the message editor opens (message properties, data fields, link
// address, table values, target autoresponders, attachments), reached through one table
// of functions that the program fills at start-up, so the editor does not depend on how
// each dialog is made. An empty entry means the command does nothing, except for the
// colour, where it means the toolkit's colour dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/colour.h>

#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "Quillora/messaging/DataFieldCatalogues.h"

class wxWindow;

struct CEditorDialogs {
  using Properties = std::vector<std::pair<std::string, std::string>>;

  // Edits the message's properties in place; true on OK.
  std::function<bool(wxWindow* parent, CMimeMessageComposer& composer)> editMessageProperties;
  // Edits the attachments of the message in place (the dialog has no cancel).
  std::function<void(wxWindow* parent, CMimeMessage& message)> editAttachments;
  // The chosen autoresponders for the current selection; nullopt on Cancel.
  std::function<std::optional<CMimeMessageComposer::RecipientMailingLists>(
      wxWindow* parent, const CMimeMessageComposer::RecipientMailingLists& current)>
      chooseTargets;
  // The placeholder of the field the user picked; nullopt on Cancel.
  std::function<std::optional<std::string>(wxWindow* parent, const DataFieldsPtr& catalogue)> pickDataField;
  // The link address as the user left it; nullopt on Cancel.
  std::function<std::optional<std::string>(wxWindow* parent, const std::string& address,
                                           const DataFieldsPtr& catalogue)>
      editLinkAddress;
  // The colour picked starting from the current one (full palette); nullopt on Cancel.
  std::function<std::optional<wxColour>(wxWindow* parent, const wxColour& current)> chooseColour;
  // Named text values in a grid under the title; the edited values, nullopt on Cancel.
  std::function<std::optional<Properties>(wxWindow* parent, const std::string& title, const Properties& values)>
      editProperties;
};

// The program's one table (GUI thread only).
CEditorDialogs& EditorDialogs();
