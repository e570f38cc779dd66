// A fixed-size array whose memory comes zeroed from the allocator. Large blocks are mapped pages
// that the kernel zeroes on first touch, so a table of hundreds of megabytes costs no resident
// memory until it is written.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace pm::core {

template <class T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T>, "zeroed storage holds plain records only");

 public:
  ZeroedArray() = default;
  explicit ZeroedArray(size_t n) : data_(static_cast<T*>(std::calloc(n, sizeof(T)))), size_(n) {
    if (n != 0 && !data_) throw std::bad_alloc();
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_.get()[i]; }
  const T& operator[](size_t i) const { return data_.get()[i]; }
  void swap(ZeroedArray& other) noexcept {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
  }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> data_;
  size_t size_ = 0;
};

}  // namespace pm::core
