/*
 * Keeps the rulers and the selected one in two separate places, so removing a ruler or clearing
 * the list leaves the selected pointer as it was. Add refuses a second ruler of a name, which
 * makes the first match found by the linear scans the only one.
 */
#include "model/ruler_collection.h"

#include <algorithm>

bool CRulerCollection::Contains(const std::string& name) const {
  return std::any_of(rulers_.begin(), rulers_.end(),
                     [&](const auto& r) { return r->GetName() == name; });
}

bool CRulerCollection::Add(const CCountedPtr<CRulerElement>& ruler) {
  // The empty check comes first because the name is read through the pointer.
  if (!ruler || Contains(ruler->GetName())) return false;
  rulers_.push_back(ruler);
  return true;
}

void CRulerCollection::Remove(const std::string& name) {
  const auto it = std::find_if(rulers_.begin(), rulers_.end(),
                               [&](const auto& r) { return r->GetName() == name; });
  if (it != rulers_.end()) rulers_.erase(it);
}

bool CRulerCollection::Find(const std::string& name, CCountedPtr<CRulerElement>& ruler) const {
  // The output pointer is written only on a match; on false the caller's value is untouched.
  for (const auto& r : rulers_) {
    if (r->GetName() == name) {
      ruler = r;
      return true;
    }
  }
  return false;
}

void CRulerCollection::Select(const std::string& name) {
  DeselectCurrent();
  for (const auto& r : rulers_) {
    if (r->GetName() == name) {
      selected_ = r;
      r->Select();
      return;
    }
  }
}

void CRulerCollection::DeselectCurrent() {
  if (selected_) selected_->Deselect();
}
