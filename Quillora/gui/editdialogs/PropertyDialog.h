// CPropertyDialog: a box that lists named text values in a property grid (one category,
// "All", no help pane) and gives back each value by name; the editor's table insertion
// asks its numbers with it.
//
// Properties are added before the dialog runs, in the order they are shown. A property
// keeps the last value the grid reported as changed (a value never changed stays the
// starting one); OK first commits a value still being typed. Names need not be unique:
// a lookup finds the first property of the name and an unknown name is an internal
// error.
//
// A property owns its grid item: the grid shows it while the dialog lives and gives it
// back when the dialog goes, so a property may outlive its dialog and still answer its
// value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/propgrid/propgrid.h>

inline constexpr int IDD_PROPERTY_DIALOG = 395;
inline constexpr int IDC_PROPERTY_GRID = 128;

class CPropertyGridControl : public wxPropertyGrid {
 public:
  using wxPropertyGrid::wxPropertyGrid;
};

class CPropertyDialog : public wxDialog {
 public:
  class Property {
   public:
    virtual ~Property() = default;
    virtual wxPGProperty* GetItem() const = 0;
    virtual std::string GetValue() const = 0;
    virtual std::string GetName() const = 0;
    // The cached value becomes what the grid item holds now.
    virtual void UpdateValue() = 0;
  };
  using PropertyPtr = std::shared_ptr<Property>;

  // A text item captioned with the name.
  class PropertyImpl : public Property {
   public:
    PropertyImpl(const std::string& name, const std::string& value);
    ~PropertyImpl() override;
    PropertyImpl(const PropertyImpl&) = delete;
    PropertyImpl& operator=(const PropertyImpl&) = delete;

    wxPGProperty* GetItem() const override { return m_item; }
    std::string GetValue() const override { return m_value; }
    std::string GetName() const override { return m_name; }
    void UpdateValue() override;

   private:
    wxPGProperty* m_item;
    std::string m_value;
    std::string m_name;
  };

  CPropertyDialog(const wxString& title, wxWindow* parent);
  ~CPropertyDialog() override;

  void AddProperty(const PropertyPtr& property);
  const PropertyPtr& FindProperty(const std::string& name) const;
  std::string GetValue(const std::string& name) const;

  CPropertyGridControl* GetGrid() const { return m_grid; }
  wxPGProperty* GetCategory() const { return m_category; }

 private:
  void OnValueChanged(wxPropertyGridEvent& event);
  void OnOK(wxCommandEvent& event);

  CPropertyGridControl* m_grid;
  wxPGProperty* m_category;
  std::vector<PropertyPtr> m_properties;
};
