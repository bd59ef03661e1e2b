/*
 * Files shapes under channel names in a sorted map, with the selected shape in a pointer of its
 * own. Add creates a key only together with a shape and Remove drops the key with its last one, so
 * no list is empty and IsEmpty can look at the map alone. The lookups use find, which never
 * creates a key, and write their output only on a match.
 */
#include "model/shape_collection.h"

#include <algorithm>

void CShapeCollection::Add(const std::string& key, const CCountedPtr<CRegionShape>& shape) {
  // Has to precede operator[], which would create the key even with nothing to append.
  if (!shape) return;
  shapes_[key].push_back(shape);
}

void CShapeCollection::Remove(const std::string& key, const CCountedPtr<CRegionShape>& shape) {
  if (!shape) return;
  const auto found = shapes_.find(key);
  if (found == shapes_.end()) return;
  ShapeList& list = found->second;
  const auto it = std::find(list.begin(), list.end(), shape);
  if (it != list.end()) list.erase(it);
  if (list.empty()) shapes_.erase(found);
}

bool CShapeCollection::FindByRole(const std::string& key, CCountedPtr<CRegionShape>& shape,
                                  int role) const {
  const auto found = shapes_.find(key);
  if (found == shapes_.end()) return false;
  for (const auto& s : found->second) {
    if (s->GetRole() == role) {
      shape = s;
      return true;
    }
  }
  return false;
}

bool CShapeCollection::FindContour(const std::string& key, CCountedPtr<CRegionShape>& shape) const {
  return FindByRole(key, shape, CRegionShape::kContourRole);
}

bool CShapeCollection::FindByTitle(const std::string& key, const std::string& title,
                                   CCountedPtr<CRegionShape>& shape) const {
  const auto found = shapes_.find(key);
  if (found == shapes_.end()) return false;
  for (const auto& s : found->second) {
    if (s->GetTitle() == title) {
      shape = s;
      return true;
    }
  }
  return false;
}

void CShapeCollection::Select(const CCountedPtr<CRegionShape>& shape) {
  selected_ = shape;
  for (auto& [key, list] : shapes_) {
    // Setting the flag on every listed shape also clears flags set elsewhere. An empty pointer
    // deselects them all, since Add lets no empty entry in.
    for (auto& s : list) s->SetSelected(s == shape);
  }
}

void CShapeCollection::DeselectCurrent() {
  if (selected_) selected_->SetSelected(false);
}
