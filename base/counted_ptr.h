#pragma once

#include <type_traits>
#include <utility>

// Shared ownership of channels, region shapes, rulers and stimulus signals
// between the platform, the display window, the plan model and the dialogs
// that edit them. The count lives in a separate control block whose virtual
// Dispose deletes the object in the way that fits it; the object is deleted
// in the call that drops the last reference.
//
// Single-threaded by design: the counts are plain ints, nothing is locked.

class CCountedBlock {
 public:
  explicit CCountedBlock(void* object) : object_(object) {}
  CCountedBlock(const CCountedBlock&) = delete;
  CCountedBlock& operator=(const CCountedBlock&) = delete;

  // Deletes the object; the block itself is freed afterwards by its owner.
  virtual void Dispose() = 0;
  virtual ~CCountedBlock() = default;

  int count = 1;

 protected:
  void* object_;
};

// Deletes the object as the type it was created with, so a shape created as a
// CRectRegionShape and held as a CRegionShape is deleted whole, and a class
// without a virtual destructor (the channel, the ruler) is deleted as itself.
template <typename Object>
class CDeletingBlock final : public CCountedBlock {
 public:
  explicit CDeletingBlock(Object* object) : CCountedBlock(object) {}
  void Dispose() override {
    delete static_cast<Object*>(object_);
    object_ = nullptr;
  }
};

template <typename T>
class CCountedPtr {
 public:
  CCountedPtr() = default;

  // Takes ownership of a newly created object (null gives an empty pointer).
  // If the block cannot be allocated the object is deleted before the
  // exception leaves, so nothing leaks.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  explicit CCountedPtr(U* object) {
    if (object == nullptr) return;
    try {
      block_ = new CDeletingBlock<U>(object);
    } catch (...) {
      delete object;
      throw;
    }
    object_ = object;
  }

  CCountedPtr(const CCountedPtr& other) : object_(other.object_), block_(other.block_) {
    if (block_ != nullptr) ++block_->count;
  }

  // A pointer to a derived class converts to one to its base; both count on
  // the same block.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  CCountedPtr(const CCountedPtr<U>& other)  // NOLINT: implicit like a raw pointer
      : object_(other.object_), block_(other.block_) {
    if (block_ != nullptr) ++block_->count;
  }

  CCountedPtr(CCountedPtr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        block_(std::exchange(other.block_, nullptr)) {}

  // Assigning a pointer to itself, or between two pointers of one block,
  // changes no count. Otherwise the other block is counted before our own is
  // released: releasing ours may delete an object that holds `other`.
  CCountedPtr& operator=(const CCountedPtr& other) {
    if (other.block_ == block_) {
      object_ = other.object_;
      return *this;
    }
    CCountedBlock* old = block_;
    object_ = other.object_;
    block_ = other.block_;
    if (block_ != nullptr) ++block_->count;
    ReleaseBlock(old);
    return *this;
  }

  CCountedPtr& operator=(CCountedPtr&& other) noexcept {
    if (this == &other) return *this;
    if (other.block_ == block_) {
      // Same block: the other's reference goes, ours stays.
      object_ = other.object_;
      CCountedBlock* dropped = std::exchange(other.block_, nullptr);
      other.object_ = nullptr;
      ReleaseBlock(dropped);
      return *this;
    }
    CCountedBlock* old = block_;
    object_ = std::exchange(other.object_, nullptr);
    block_ = std::exchange(other.block_, nullptr);
    ReleaseBlock(old);
    return *this;
  }

  ~CCountedPtr() { ReleaseBlock(block_); }

  // Empties this pointer first, then drops its reference, so code run by the
  // object's destructor never sees this pointer half-released.
  void Reset() {
    CCountedBlock* old = block_;
    object_ = nullptr;
    block_ = nullptr;
    ReleaseBlock(old);
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Number of pointers sharing the block; 0 for an empty pointer.
  int UseCount() const { return block_ != nullptr ? block_->count : 0; }

  template <typename U>
  bool operator==(const CCountedPtr<U>& other) const {
    return object_ == other.Get();
  }
  bool operator==(std::nullptr_t) const { return object_ == nullptr; }

 private:
  template <typename>
  friend class CCountedPtr;

  static void ReleaseBlock(CCountedBlock* block) {
    if (block == nullptr) return;
    if (--block->count == 0) {
      block->Dispose();
      delete block;
    }
  }

  T* object_ = nullptr;
  CCountedBlock* block_ = nullptr;
};

template <typename T, typename... Args>
CCountedPtr<T> MakeCounted(Args&&... args) {
  return CCountedPtr<T>(new T(std::forward<Args>(args)...));
}
