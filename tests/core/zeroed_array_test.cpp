// SPDX-License-Identifier: GPL-3.0-or-later
// Zeroed tables: fresh ones read 0, release() makes a written table read 0 again (a mapped one
// by giving its pages back, a small one by clearing it), and moves and swaps carry the storage
// with them, so a released or destroyed table never frees what another one holds.
#include "core/zeroed_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pm::core {
namespace {

struct SizeCase {
  const char* name;
  size_t elements;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ZeroedArrayTest : public ::testing::TestWithParam<SizeCase> {};

// Samples spread over the table, the last element included.
std::vector<size_t> probes(size_t n) {
  std::vector<size_t> at;
  for (size_t i = 0; i < n; i += n / 7 + 1) at.push_back(i);
  at.push_back(n - 1);
  return at;
}

TEST_P(ZeroedArrayTest, ReadsZeroWhenFreshAndAfterRelease) {
  const size_t n = GetParam().elements;
  ZeroedArray<int32_t> a(n);
  ASSERT_EQ(a.size(), n);
  for (size_t i : probes(n)) ASSERT_EQ(a[i], 0) << i;
  for (size_t i = 0; i < n; ++i) a[i] = static_cast<int32_t>(i) + 1;
  a.release();
  for (size_t i : probes(n)) ASSERT_EQ(a[i], 0) << i;
  // Usable as before: written again, it holds what was written.
  for (size_t i : probes(n)) a[i] = 7;
  for (size_t i : probes(n)) EXPECT_EQ(a[i], 7) << i;
}

TEST_P(ZeroedArrayTest, SwapAndMoveCarryTheStorage) {
  const size_t n = GetParam().elements;
  ZeroedArray<int16_t> a(n), b(n);
  a[n - 1] = 11;
  b[n - 1] = 22;
  a.swap(b);
  EXPECT_EQ(a[n - 1], 22);
  EXPECT_EQ(b[n - 1], 11);
  b.release();  // only b's storage
  EXPECT_EQ(a[n - 1], 22);
  EXPECT_EQ(b[n - 1], 0);
  ZeroedArray<int16_t> c(std::move(a));
  EXPECT_EQ(c[n - 1], 22);
  EXPECT_EQ(a.data(), nullptr);
  a = std::move(c);
  EXPECT_EQ(a[n - 1], 22);
  a.release();
  a.release();  // twice is harmless
  EXPECT_EQ(a[n - 1], 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZeroedArrayTest,
                         ::testing::Values(SizeCase{"Small", 1000},
                                           SizeCase{"JustUnderMapped", (size_t{2} << 20) / 4 - 1},
                                           SizeCase{"Mapped", 5'000'011}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pm::core
