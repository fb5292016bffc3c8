// The question an import asks when a prospect with the same address exists already:
// replace it, keep it, or the same for every later one. AskReplaceMember answers the
// button that closed it: wxID_YES, wxID_NO, IDC_REPLACE_YES_TO_ALL or IDC_REPLACE_NO_TO_ALL
// (the close box gives wxID_CANCEL, which callers take as No).
#pragma once

#include <string>

#include <wx/dialog.h>

inline constexpr int IDD_REPLACE_MEMBER = 161;
inline constexpr int IDC_REPLACE_YES_TO_ALL = 1060;
inline constexpr int IDC_REPLACE_NO_TO_ALL = 1059;
inline constexpr int IDC_REPLACE_OLD_EMAIL = 1062;
inline constexpr int IDC_REPLACE_OLD_NAME = 1063;
inline constexpr int IDC_REPLACE_NEW_EMAIL = 1064;
inline constexpr int IDC_REPLACE_NEW_NAME = 1065;

class CReplaceMemberDialog : public wxDialog {
 public:
  CReplaceMemberDialog(const std::string& oldEmail, const std::string& oldName, const std::string& newEmail,
                       const std::string& newName, wxWindow* parent);
};

int AskReplaceMember(const std::string& oldEmail, const std::string& oldName, const std::string& newEmail,
                     const std::string& newName, wxWindow* parent);
