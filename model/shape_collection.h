#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/counted_ptr.h"
#include "model/region_shape.h"

// The region shapes shown over one video picture, listed per channel name
// (keys compared byte by byte), each list in insertion order. The shapes are
// shared with their channels through the counted pointers.
class CShapeCollection {
 public:
  using ShapeList = std::vector<CCountedPtr<CRegionShape>>;

  CShapeCollection() = default;
  CShapeCollection(const CShapeCollection&) = delete;
  CShapeCollection& operator=(const CShapeCollection&) = delete;

  // Appends to the key's list, creating the key. An empty pointer is ignored.
  void Add(const std::string& key, const CCountedPtr<CRegionShape>& shape);
  // Removes the first entry of the key that is the same object; a key left
  // without shapes goes.
  void Remove(const std::string& key, const CCountedPtr<CRegionShape>& shape);

  bool FindByRole(const std::string& key, CCountedPtr<CRegionShape>& shape, int role) const;
  // The channel's contour: the first shape of role 0.
  bool FindContour(const std::string& key, CCountedPtr<CRegionShape>& shape) const;
  bool FindByTitle(const std::string& key, const std::string& title,
                   CCountedPtr<CRegionShape>& shape) const;

  // The shape becomes the selected one; every shape is selected or
  // deselected accordingly.
  void Select(const CCountedPtr<CRegionShape>& shape);
  // Deselects the selected shape, which stays recorded as the selected one.
  void DeselectCurrent();
  const CCountedPtr<CRegionShape>& GetSelected() const { return selected_; }

  bool IsEmpty() const { return shapes_.empty(); }
  // Releases every shape; the selected-shape pointer is kept.
  void Clear() { shapes_.clear(); }

  // Keys in order, each list in order: the order in which they are painted.
  const std::map<std::string, ShapeList>& GetShapes() const { return shapes_; }

 private:
  std::map<std::string, ShapeList> shapes_;
  CCountedPtr<CRegionShape> selected_;
};
