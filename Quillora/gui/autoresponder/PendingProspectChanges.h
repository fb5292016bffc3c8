// IPendingProspectChanges: what another page of the autoresponder sheet may ask of its
// prospects page before mail goes out: whether edits of the prospects are still unapplied,
// and to apply them. A prospects page takes part by deriving from it; the sheet finds it
// with CListPropertySheet::GetPendingProspectChanges.
#pragma once

class IPendingProspectChanges {
 public:
  virtual ~IPendingProspectChanges() = default;
  virtual bool HasUnappliedProspectChanges() = 0;
  virtual void ApplyProspectChanges() = 0;
};
