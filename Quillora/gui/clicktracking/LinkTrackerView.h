// CLinkTrackerView: the main window's page of tracked links, a list of name, address and
// clicks that fills the page, over CLinkTrackerModel.
//
// Commands (the main window's numbers): New opens the link box on an empty link and adds
// it; Edit opens it on the selected link; Delete removes the selected link at once,
// without a question and without telling the service; Synchronize asks the service about
// every link. New is always available, Delete with a selection, Edit with exactly one
// selected row, Synchronize always. In the list a double click or Enter edits and Delete
// or Backspace deletes. Exceptions (the service's answer, a store that cannot be written,
// an empty name) leave the command for the program's error box.
//
// When the page is sized the columns become 100 pixels, what is left but 160, and 50.
#pragma once

#include <string>

#include <wx/panel.h>

#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/gui/trackingservice/LinkTrackerModel.h"

inline constexpr int IDD_LINK_TRACKER_VIEW = 101;
inline constexpr int IDC_LINK_TRACKER_VIEW = 109;
inline constexpr int IDC_LINK_LIST = 1044;
inline constexpr int ID_LINK_NEW = 32772;
inline constexpr int ID_LINK_DELETE = 32778;
inline constexpr int ID_LINK_EDIT = 32787;
inline constexpr int ID_LINK_SYNCHRONIZE = 32843;

class CLinkTrackerView : public wxPanel, private LinkTracker::CLinkCollectionEditor::IView {
 public:
  // storePath and script default to the data folder's link store and the configured
  // address of the service.
  explicit CLinkTrackerView(wxWindow* parent, std::string storePath = {}, std::string script = {});
  ~CLinkTrackerView() override;

  bool IsCommandEnabled(int command) const;
  void OnCommand(int command);

  // The flows, as the commands and the list run them.
  void AddLink();
  void EditSelected();
  void DeleteSelected();
  void Synchronize();

  CListCtrlEx* GetList() const { return m_list; }
  const CLinkTrackerModel& GetModel() const { return m_model; }

 private:
  void ShowLinks(const LinkTracker::CLinkCollectionEditor& editor, int selected) override;
  // The first selected row, -1 when none.
  int FirstSelected() const;
  void* WaitParent();
  void FitColumns();

  CLinkTrackerModel m_model;
  CListCtrlEx* m_list;
};
