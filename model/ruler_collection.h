#pragma once

#include <string>
#include <vector>

#include "base/counted_ptr.h"
#include "model/ruler_element.h"

// The rulers shown over one video picture, in insertion order, at most one
// per name (names compared byte by byte). The rulers are shared with their
// channels through the counted pointers.
class CRulerCollection {
 public:
  CRulerCollection() = default;
  CRulerCollection(const CRulerCollection&) = delete;
  CRulerCollection& operator=(const CRulerCollection&) = delete;

  bool Contains(const std::string& name) const;
  // Appends unless a ruler of that name is listed already (or the pointer is
  // empty); false when nothing was added.
  bool Add(const CCountedPtr<CRulerElement>& ruler);
  // Removes the first ruler of that name, if any.
  void Remove(const std::string& name);
  bool Find(const std::string& name, CCountedPtr<CRulerElement>& ruler) const;

  // Deselects the selected ruler; the first ruler of that name becomes the
  // selected one. Without such a ruler the previous one stays recorded but
  // deselected.
  void Select(const std::string& name);
  void DeselectCurrent();
  const CCountedPtr<CRulerElement>& GetSelected() const { return selected_; }

  // Releases every ruler; the selected-ruler pointer is kept.
  void Clear() { rulers_.clear(); }
  bool IsEmpty() const { return rulers_.empty(); }

  // In list order: the order in which they are painted.
  const std::vector<CCountedPtr<CRulerElement>>& GetRulers() const { return rulers_; }

 private:
  std::vector<CCountedPtr<CRulerElement>> rulers_;
  CCountedPtr<CRulerElement> selected_;
};
