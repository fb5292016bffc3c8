// The kinds of item the main window's New command can create, and the model of the New
// dialog over them.
//
// A kind (CNewItem) has a name, a description, a picture and, when it belongs to one of
// the main window's views, that view's window; Create makes one item of the kind. The
// model (CNewItemEditor) holds the offered kinds in order, the default (preselected)
// kind and the selected one, and tells its view what to show: the kinds with the default,
// the description of the selection ("No item is selected." without one), and whether OK
// may be pressed. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>

class wxWindow;

// The description shown while nothing is selected, and the error of creating then.
inline constexpr const char* kNoItemIsSelected = "No item is selected.";
inline constexpr const char* kNoItemSelected = "No item selected.";

class CNewItem {
 public:
  virtual ~CNewItem() = default;
  virtual std::string GetName() const = 0;
  virtual std::string GetDescription() const = 0;
  // The kind's picture at the given size in pixels.
  virtual wxBitmap GetIcon(int size) const = 0;
  // The main window's view that owns items of this kind; null for none.
  virtual wxWindow* GetOwnerView() const = 0;
  virtual void Create() = 0;
};

using CNewItemPtr = std::shared_ptr<CNewItem>;
using CNewItemList = std::vector<CNewItemPtr>;

class CNewItemEditor {
 public:
  class IView {
   public:
    virtual void SetItems(const CNewItemList& items, int defaultIndex) = 0;
    virtual void SetDescription(const std::string& text) = 0;
    virtual void EnableOK(bool enable) = 0;

   protected:
    ~IView() = default;
  };

  void SetView(IView* view) { m_view = view; }
  void AddItem(CNewItemPtr item) { m_items.push_back(std::move(item)); }
  // Sets the default and the selection together.
  void SetDefault(int index) { m_default = m_selected = index; }
  // OK off, then the kinds with the default to the view.
  void Init();
  // -1 for no selection.
  void Select(int index);
  // CVekException kNoItemSelected unless the selection is one of the kinds.
  CNewItemPtr GetSelected() const;
  void CreateSelected() { GetSelected()->Create(); }

  const CNewItemList& GetItems() const { return m_items; }
  int GetDefault() const { return m_default; }
  int GetSelectedIndex() const { return m_selected; }

 private:
  IView* m_view = nullptr;
  CNewItemList m_items;
  int m_default = -1;
  int m_selected = -1;
};
