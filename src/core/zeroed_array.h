// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed-size array whose memory comes zeroed from the system. Large blocks are mapped pages
// that the kernel zeroes on first touch, so a table of hundreds of megabytes costs no resident
// memory until it is written; release() gives its pages back (it reads as zeros again and
// costs nothing until written anew). No huge pages are asked for: a table that is only
// touched here and there (a short record, a few cycles) stays as small as what was touched.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace pm::core {

template <class T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T>, "zeroed storage holds plain records only");

 public:
  // Blocks from this size on are mapped (at a 2 MiB boundary, where the system may still
  // choose huge pages of its own accord).
  static constexpr size_t kMappedBytes = size_t{2} << 20;

  ZeroedArray() = default;
  explicit ZeroedArray(size_t n) : size_(n) {
    if (n == 0) return;
    const size_t bytes = n * sizeof(T);
    if (bytes < kMappedBytes) {
      data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
      if (!data_) throw std::bad_alloc();
      return;
    }
    // Mapped with room to start at a huge-page boundary; the ends beyond are unmapped again.
    const size_t length = roundUp(bytes, kMappedBytes);
    void* p = ::mmap(nullptr, length + kMappedBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<char*>(p);
    char* aligned = reinterpret_cast<char*>(
        roundUp(static_cast<size_t>(reinterpret_cast<uintptr_t>(base)), kMappedBytes));
    if (aligned > base) ::munmap(base, static_cast<size_t>(aligned - base));
    const size_t tail = static_cast<size_t>(base + length + kMappedBytes - (aligned + length));
    if (tail > 0) ::munmap(aligned + length, tail);
    data_ = reinterpret_cast<T*>(aligned);
    mapped_ = length;
  }
  ~ZeroedArray() { free(); }
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;
  ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    if (this != &other) {
      free();
      swap(other);
    }
    return *this;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  void swap(ZeroedArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(mapped_, other.mapped_);
  }

  // Asks for huge pages for the first n elements of a mapped block from now on (where the
  // system offers them to those who ask): a table about to be written whole then costs a page
  // fault per 2 MiB instead of one per 4 KiB. No effect on a block from calloc.
  void adviseHugePages(size_t n) {
#ifdef MADV_HUGEPAGE
    if (mapped_ == 0 || n == 0) return;
    ::madvise(data_, std::min(mapped_, roundUp(std::min(n, size_) * sizeof(T), kMappedBytes)),
              MADV_HUGEPAGE);
#else
    (void)n;
#endif
  }

  // Every element reads 0 again; a mapped block's pages go back to the system.
  void release() {
    if (!data_) return;
    if (mapped_ != 0 && ::madvise(data_, mapped_, MADV_DONTNEED) == 0) return;
    std::memset(static_cast<void*>(data_), 0, size_ * sizeof(T));
  }

 private:
  static constexpr size_t roundUp(size_t v, size_t to) { return (v + to - 1) / to * to; }

  void free() {
    if (mapped_ != 0)
      ::munmap(data_, mapped_);
    else
      std::free(data_);
    data_ = nullptr;
    size_ = mapped_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // length of a mapped block, 0 for one from calloc
};

}  // namespace pm::core
