// The kinds of new item.
#include "Quillora/gui/newitem/NewItemKinds.h"

#include <utility>

#include <wx/artprov.h>

#include "Quillora/gui/autoresponder/MailListView.h"

namespace {

// One kind with its texts and stock picture; creating calls the given function.
class CKind : public CNewItem {
 public:
  // The texts are copied into strings, and the function is moved in with whatever it captured. The
  // owner stays a plain pointer that this class never deletes.
  CKind(const char* name, const char* description, wxArtID art, wxWindow* owner, std::function<void()> create)
      : m_name(name), m_description(description), m_art(std::move(art)), m_owner(owner), m_create(std::move(create)) {}

  std::string GetName() const override { return m_name; }
  std::string GetDescription() const override { return m_description; }
  wxBitmap GetIcon(int size) const override { return wxArtProvider::GetBitmap(m_art, wxART_OTHER, wxSize(size, size)); }
  wxWindow* GetOwnerView() const override { return m_owner; }
  // Runs the function before returning, so an exception from it reaches the caller, which the
  // dialog relies on to stay open. An empty function would throw std::bad_function_call.
  void Create() override { m_create(); }

 private:
  std::string m_name;
  std::string m_description;
  wxArtID m_art;
  wxWindow* m_owner;
  std::function<void()> m_create;
};

}  // namespace

// Both lambdas hold the bare view pointer and use it only when Create runs, so the view must
// outlive the returned kinds.
CNewItemList GetAutoresponderKinds(CMailListView* view) {
  // The same pictures as the list's items of each kind.
  return {
      std::make_shared<CKind>(kSimpleAutoresponderName,
                              "A simple autoresponder works like an answering machine; while an answering machine "
                              "answers incoming phone calls, a simple autoresponder replies to emails sent to you.",
                              wxART_NORMAL_FILE, view, [view] { view->NewSimpleAutoresponder(); }),
      std::make_shared<CKind>(kSequentialAutoresponderName,
                              "Use it to send series of follow-up emails to your prospects.", wxART_COPY, view,
                              [view] { view->NewFollowUpAutoresponder(); }),
  };
}

// The function is stored, not run, here. It runs on each Create, so what it refers to must live as
// long as the returned kind.
CNewItemPtr MakeBroadcastKind(std::function<void()> open) {
  return std::make_shared<CKind>(kBroadcastName,
                                 "Create a new email and send it to prospects in one or more databases.",
                                 wxART_NEW, nullptr, std::move(open));
}
