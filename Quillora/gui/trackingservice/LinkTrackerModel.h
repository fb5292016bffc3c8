// CLinkTrackerModel: what the click-tracking view shows and changes, without the window.
//
// It holds the stored collection (the link store's content as last loaded or saved) and
// the list editor (the list as shown, with the view as its view). Every change is saved
// at once: the stored collection takes the list's links and the whole store is written.
// Adding or editing a link saves it and then synchronises the whole list; deleting one
// saves and tells the service nothing.
//
// Synchronize shows the wait dialog "Synchronizing with the server..." with one step
// per link (an endless bar when there are none), asks the service about every link in
// list order and then shows and saves the answers; the selection is dropped. When the
// service fails, the exception leaves with the list and the store as they were before
// the synchronisation (links asked about before the failure are not kept either).
#pragma once

#include <string>

#include "Quillora/gui/linktracker/LinkTracker.h"

inline constexpr const char* kSynchronizingText = "Synchronizing with the server...";

class CLinkTrackerModel {
 public:
  // storePath: the link store file; script: the address of the service's script.
  CLinkTrackerModel(std::string storePath, std::string script);

  // Reads the store (a missing or damaged one gives an empty list) and shows it.
  void Load();
  void SetView(LinkTracker::CLinkCollectionEditor::IView* view);

  const LinkTracker::CLinkCollectionEditor& GetEditor() const { return m_editor; }
  const LinkTracker::CLinkCollection& GetStored() const { return m_stored; }
  const std::string& GetStorePath() const { return m_storePath; }

  // The list's selection before Edit or Delete; false (nothing to do) for an index that
  // is neither -1 nor a link's.
  bool Select(int index);
  // parent: the window the wait dialog belongs to (null: the program's active window).
  void Add(const LinkTracker::CLink& link, void* parent);
  void UpdateSelected(const LinkTracker::CLink& link, void* parent);
  void DeleteSelected();
  void Synchronize(void* parent);

 private:
  // The list editor becomes the stored collection, nothing selected.
  void Refresh();
  void Save();

  std::string m_storePath;
  std::string m_script;
  LinkTracker::CLinkCollection m_stored;
  LinkTracker::CLinkCollectionEditor m_editor;
  LinkTracker::CLinkCollectionEditor::IView* m_view = nullptr;
};
