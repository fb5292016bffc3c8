// The click-tracking view's state and flows.
#include "Quillora/gui/trackingservice/LinkTrackerModel.h"

#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/trackingservice/WebRepository.h"

// Edits go to the list editor first, and Save then copies its links into the stored collection and
// writes the file. Load and Synchronize run the other way: they fill the stored collection, and
// Refresh rebuilds the editor from it. Add and UpdateSelected save before they contact the
// service, so the user's change is already in the store if the synchronisation throws.
CLinkTrackerModel::CLinkTrackerModel(std::string storePath, std::string script)
    : m_storePath(std::move(storePath)), m_script(std::move(script)) {}

void CLinkTrackerModel::Load() {
  m_stored = LinkTracker::LoadLinkStoreOrEmpty(m_storePath);
  Refresh();
  m_editor.UpdateView();
}

void CLinkTrackerModel::SetView(LinkTracker::CLinkCollectionEditor::IView* view) {
  m_view = view;
  m_editor.SetView(view);
}

void CLinkTrackerModel::Refresh() {
  m_editor = LinkTracker::CLinkCollectionEditor(m_stored);
  // The new editor was built from the links alone, so the view has to be handed to it again.
  m_editor.SetView(m_view);
}

void CLinkTrackerModel::Save() {
  m_stored.Assign(m_editor.GetLinks());
  m_stored.Save(m_storePath);
}

bool CLinkTrackerModel::Select(int index) { return m_editor.Select(index); }

void CLinkTrackerModel::Add(const LinkTracker::CLink& link, void* parent) {
  m_editor.Add(link);
  m_editor.UpdateView();
  Save();
  Synchronize(parent);
}

void CLinkTrackerModel::UpdateSelected(const LinkTracker::CLink& link, void* parent) {
  m_editor.UpdateSelected(link);
  m_editor.UpdateView();
  Save();
  Synchronize(parent);
}

void CLinkTrackerModel::DeleteSelected() {
  m_editor.DeleteSelected();
  m_editor.UpdateView();
  Save();
}

void CLinkTrackerModel::Synchronize(void* parent) {
  const int count = static_cast<int>(m_editor.GetLinks().GetCount());
  CWaitScope wait;  // hidden again however this ends
  wait.Show(kSynchronizingText, parent, count, WAIT_PROGRESS_EVERY_LEVEL);
  CWebRepository service(m_script, &wait);
  // Worked on a copy: a failure part-way leaves the stored collection as it was.
  LinkTracker::CLinkCollection answered;
  answered.Assign(m_editor.GetLinks());
  answered.Synchronize(service);
  // Must come before Refresh, which builds the editor from m_stored.
  m_stored.Assign(answered);
  Refresh();
  m_editor.UpdateView();
  Save();
}
