#include "base/counted_ptr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts live objects, so a test sees exactly when one is disposed of.
struct Tracked {
  explicit Tracked(int* live) : live(live) { ++*live; }
  ~Tracked() { --*live; }
  int* live;
};

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {
  explicit Derived(int* live) : tracked(live) {}
  Tracked tracked;
};

// Holds a pointer to another object, so releasing it runs more releases.
struct Holder {
  explicit Holder(int* live) : tracked(live) {}
  Tracked tracked;
  CCountedPtr<Holder> next;
};

}  // namespace

TEST(CountedPtr, LastCopyDisposesOfTheObject) {
  int live = 0;
  auto* first = new CCountedPtr<Tracked>(new Tracked(&live));
  {
    CCountedPtr<Tracked> second(*first);
    EXPECT_EQ(second.UseCount(), 2);
    delete first;
    EXPECT_EQ(live, 1);
    EXPECT_EQ(second.UseCount(), 1);
  }
  EXPECT_EQ(live, 0);
}

TEST(CountedPtr, SelfAndSameBlockAssignmentKeepTheObject) {
  int live = 0;
  CCountedPtr<Tracked> a(new Tracked(&live));
  CCountedPtr<Tracked> b(a);
  CCountedPtr<Tracked>& alias = a;
  a = alias;
  EXPECT_EQ(a.UseCount(), 2);
  a = b;
  b = a;
  EXPECT_EQ(a.UseCount(), 2);
  EXPECT_EQ(live, 1);
  a = std::move(b);  // same block: b's reference goes, a's stays
  EXPECT_EQ(a.UseCount(), 1);
  EXPECT_EQ(live, 1);
  a = std::move(a);
  EXPECT_EQ(live, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->live, &live);
}

TEST(CountedPtr, AssignmentReleasesTheOldBlockAndCountsTheNew) {
  int live = 0;
  CCountedPtr<Tracked> a(new Tracked(&live));
  CCountedPtr<Tracked> b(new Tracked(&live));
  EXPECT_EQ(live, 2);
  a = b;
  EXPECT_EQ(live, 1);
  EXPECT_EQ(b.UseCount(), 2);
  a.Reset();
  EXPECT_FALSE(a);
  EXPECT_EQ(a.UseCount(), 0);
  EXPECT_EQ(live, 1);
  b.Reset();
  EXPECT_EQ(live, 0);
}

// The assigned-from pointer lives inside the object that loses its last
// reference through the assignment; the new block must be counted first.
TEST(CountedPtr, AssigningFromInsideTheReleasedObjectIsSafe) {
  int live = 0;
  CCountedPtr<Holder> outer(new Holder(&live));
  outer->next = CCountedPtr<Holder>(new Holder(&live));
  EXPECT_EQ(live, 2);
  outer = outer->next;
  EXPECT_EQ(live, 1);
  EXPECT_EQ(outer.UseCount(), 1);
}

TEST(CountedPtr, DerivedObjectHeldAsBaseIsDeletedWhole) {
  int live = 0;
  {
    CCountedPtr<Base> base(new Derived(&live));
    CCountedPtr<Derived> derived(new Derived(&live));
    CCountedPtr<Base> shared = derived;
    EXPECT_EQ(derived.UseCount(), 2);
    EXPECT_TRUE(shared == derived);
    std::vector<CCountedPtr<Base>> list{base, shared, base};
    EXPECT_EQ(base.UseCount(), 3);
  }
  EXPECT_EQ(live, 0);
}

TEST(CountedPtr, EmptyPointers) {
  CCountedPtr<Tracked> empty;
  CCountedPtr<Tracked> from_null(static_cast<Tracked*>(nullptr));
  EXPECT_FALSE(empty);
  EXPECT_FALSE(from_null);
  empty = from_null;
  EXPECT_EQ(empty.UseCount(), 0);
  empty.Reset();
  EXPECT_TRUE(empty == nullptr);
}
