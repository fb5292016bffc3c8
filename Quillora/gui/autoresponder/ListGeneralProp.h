// CListGeneralProp: the General tab of an autoresponder: its name, description and
// whether mail processing uses it. Two autoresponders never share a name (compared
// without regard to case, deleted ones and its own row aside); a blank name is refused.
// The name is stored as typed, blanks included; only the checks look at it trimmed.
#pragma once

#include "Platform/StringTable.h"
#include "Quillora/gui/autoresponder/ListPage.h"

class wxCheckBox;
class wxTextCtrl;

inline constexpr int IDD_LIST_GENERAL = 148;
inline constexpr int IDC_LIST_NAME = 1036;
inline constexpr int IDC_LIST_DESCRIPTION = 1037;
inline constexpr int IDC_LIST_ENABLED = 1011;
inline constexpr int IDC_LIST_SCHEDULE = 1003;
inline constexpr uint32_t IDP_LIST_NAME_TAKEN = 62400;
inline constexpr uint32_t IDP_LIST_NAME_EMPTY = 62401;
inline constexpr Platform::StringTableEntry kListGeneralStrings[] = {
    {IDP_LIST_NAME_TAKEN, "IDP_LIST_NAME_TAKEN",
     "There is already an autoresponder with this name. Please enter a different name."},
    {IDP_LIST_NAME_EMPTY, "IDP_LIST_NAME_EMPTY", "The autoresponder name cannot be empty. Please enter a name."},
};
inline const Platform::StringTableRegistration kListGeneralStringsRegistered{kListGeneralStrings};

class CListGeneralProp : public CListPage {
 public:
  CListGeneralProp(const CMailingList& list, bool modified);

  bool IsValid() override;
  // Whether no other live autoresponder has the name, letter case aside.
  bool IsNameUnique(const std::string& name);

  void OnInitPage() override;
  bool OnApply() override;
  void OnOK() override;

  wxTextCtrl* GetNameEdit() const { return m_nameEdit; }
  wxTextCtrl* GetDescriptionEdit() const { return m_descriptionEdit; }
  wxCheckBox* GetEnabledBox() const { return m_enabledBox; }

 protected:
  void CreateControls() override;

 private:
  void ReadControls();
  void Refuse(uint32_t messageId);

  std::string m_name;
  std::string m_description;
  bool m_enabled = false;
  wxTextCtrl* m_nameEdit = nullptr;
  wxTextCtrl* m_descriptionEdit = nullptr;
  wxCheckBox* m_enabledBox = nullptr;
};
