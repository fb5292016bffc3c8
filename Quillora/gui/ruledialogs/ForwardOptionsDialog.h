// CForwardOptionsDialog: how a rule's forward action changes the copy it sends on: lines
// of the header it replaces (From, Reply-To, To, Subject, Return-Path), signing, plain
// text, attachments stripped, a header and a footer text, and trimming for small devices.
//
// Each override's edit is usable only while its box is ticked. OK refuses a ticked From or
// To override whose text is blank (the From check first), and otherwise writes every
// field into the rule. The header and footer edited through their links are written into
// the rule the moment their own dialog ends with OK, even if this one is cancelled; the
// "add" switches are written only by OK.
#pragma once

#include <array>

#include <wx/dialog.h>

#include "Platform/StringTable.h"
#include "Quillora/store/Rule.h"

class wxCheckBox;
class wxTextCtrl;

inline constexpr int IDD_FORWARD_OPTIONS = 164;
inline constexpr uint32_t IDP_FROM_EMPTY = 62652;
inline constexpr uint32_t IDP_TO_EMPTY = 62653;
inline constexpr Platform::StringTableEntry kForwardOptionsStrings[] = {
    {IDP_FROM_EMPTY, "IDP_FROM_EMPTY", "The From field cannot be empty. Please enter an email address."},
    {IDP_TO_EMPTY, "IDP_TO_EMPTY", "The To field cannot be empty. Please enter an email address."},
};
inline const Platform::StringTableRegistration kForwardOptionsStringsRegistered{kForwardOptionsStrings};

class CForwardOptionsDialog : public wxDialog {
 public:
  // The overridden header lines, each a box with its edit.
  enum Override { kFrom, kReplyTo, kTo, kSubject, kReturnPath, kOverrideCount };

  CForwardOptionsDialog(CRule& rule, wxWindow* parent);

  void EditHeader();
  void EditFooter();
  // The OK command: checks, writes and ends the dialog; false when a check refused.
  bool Ok();

  wxCheckBox* GetOverrideBox(Override line) const { return m_overrides[line].box; }
  wxTextCtrl* GetOverrideEdit(Override line) const { return m_overrides[line].edit; }
  wxCheckBox* GetBox(int id) const;

 private:
  struct OverrideRow {
    wxCheckBox* box;
    wxTextCtrl* edit;
  };
  void FollowTheBoxes();
  bool RefuseEmpty(Override line, uint32_t messageId);

  CRule& m_rule;
  std::array<OverrideRow, kOverrideCount> m_overrides{};
};
