// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/trace_reduction.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace pm::display {
namespace {

// Lanes of one block scan (GCC/Clang vector extensions): N samples at a time, and per lane the
// chunk number at which it last took a new extreme. Chunk numbers only grow, so taking the
// chunk number where a sample is a new extreme is max(index, mask & chunk): no blend needed.
// Float lanes keep their chunk numbers as floats (exact far beyond a segment's chunks).
template <class T, int N>
struct Lanes {
  using Code = T;
  using Mask = std::conditional_t<sizeof(T) == 2, int16_t, int32_t>;
  typedef T V __attribute__((vector_size(sizeof(T) * N)));
  typedef Mask M __attribute__((vector_size(sizeof(T) * N)));
  static constexpr int32_t kCount = N;
};
// 16-byte registers everywhere; 32-byte ones where the processor has them.
template <class Code>
using NarrowLanes = Lanes<Code, 16 / sizeof(Code)>;
template <class Code>
using WideLanes = Lanes<Code, 32 / sizeof(Code)>;

// Chunks per segment: the chunk numbers of a segment fit 16-bit lanes.
constexpr int32_t kSegmentChunks = 256;

// Largest and smallest sample of a run of samples and their first occurrences (offsets from
// the run's first sample).
template <class Code>
struct Extremes {
  Code max;
  int32_t maxAt;
  Code min;
  int32_t minAt;
};

// Continues e (extremes of the samples before p, offsets from the block start) over chunks x N
// samples from p, which lie at `offset`. Every lane starts from e and takes a sample only when
// it is strictly beyond what the lane holds, so each lane keeps the first occurrence of its
// extremes, and e changes only for a value strictly beyond it: the first occurrence wins.
// "v > m ? v : m" keeps m for a NaN sample, as the scalar comparison does; a NaN in e (the
// block's first sample) stays, as it does there.
template <class L>
void scanSegment(const typename L::Code* p, int32_t chunks, int32_t offset,
                 Extremes<typename L::Code>& e) {
  using Code = typename L::Code;
  using V = typename L::V;
  using M = typename L::M;
  constexpr int32_t n = L::kCount;
  V mx = V{} + e.max;
  V mn = V{} + e.min;
  V imx{}, imn{}, cur{};
  const V one = V{} + Code{1};
  for (int32_t c = 0; c < chunks; ++c) {
    V v;
    std::memcpy(&v, p + static_cast<ptrdiff_t>(c) * n, sizeof v);
    const V hi = (V)((M)cur & (v > mx));
    imx = imx > hi ? imx : hi;
    mx = v > mx ? v : mx;
    const V lo = (V)((M)cur & (v < mn));
    imn = imn > lo ? imn : lo;
    mn = v < mn ? v : mn;
    cur += one;
  }
  // The extremes over the lanes; where one lies beyond e, the earliest lane position holding
  // it (only lanes that moved hold it, so their chunk numbers are real).
  Code newMax = e.max, newMin = e.min;
  for (int32_t l = 0; l < n; ++l) {
    newMax = mx[l] > newMax ? mx[l] : newMax;
    newMin = mn[l] < newMin ? mn[l] : newMin;
  }
  int32_t maxAt = INT32_MAX, minAt = INT32_MAX;
  for (int32_t l = 0; l < n; ++l) {
    const int32_t hiAt = static_cast<int32_t>(imx[l]) * n + l;
    const int32_t loAt = static_cast<int32_t>(imn[l]) * n + l;
    maxAt = (mx[l] == newMax && hiAt < maxAt) ? hiAt : maxAt;
    minAt = (mn[l] == newMin && loAt < minAt) ? loAt : minAt;
  }
  if (newMax > e.max) {
    e.max = newMax;
    e.maxAt = offset + maxAt;
  }
  if (newMin < e.min) {
    e.min = newMin;
    e.minAt = offset + minAt;
  }
}

// Extremes of the n >= 1 samples from p, each sample read once.
template <class L>
Extremes<typename L::Code> scanBlock(const typename L::Code* p, int32_t n) {
  using Code = typename L::Code;
  Extremes<Code> e{p[0], 0, p[0], 0};
  int32_t i = 1;
  while (n - i >= L::kCount) {
    const int32_t chunks = std::min((n - i) / L::kCount, kSegmentChunks);
    scanSegment<L>(p + i, chunks, i, e);
    i += chunks * L::kCount;
  }
  for (; i < n; ++i) {
    const Code v = p[i];
    const bool up = v > e.max;
    const bool down = v < e.min;
    e.max = up ? v : e.max;
    e.maxAt = up ? i : e.maxAt;
    e.min = down ? v : e.min;
    e.minAt = down ? i : e.minAt;
  }
  return e;
}

template <class Code>
using BlockScanFn = Extremes<Code> (*)(const Code*, int32_t);

// Each entry is compiled with everything it calls inlined, so the wide one is all AVX2 code.
template <class Code>
[[gnu::flatten]] Extremes<Code> scanNarrow(const Code* p, int32_t n) {
  return scanBlock<NarrowLanes<Code>>(p, n);
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <class Code>
[[gnu::flatten, gnu::target("avx2")]] Extremes<Code> scanWide(const Code* p, int32_t n) {
  return scanBlock<WideLanes<Code>>(p, n);
}
bool hasWideLanes() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <class Code>
BlockScanFn<Code> blockScan(BlockScan which) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (which == BlockScan::Widest && hasWideLanes()) return &scanWide<Code>;
#else
  (void)which;
#endif
  return &scanNarrow<Code>;
}

struct Layout {
  bool valid = false;
  int32_t step = 0;
  int64_t exactEnd = 0;  // exact trace: samples start .. exactEnd - 1
  int64_t blocks = 0;    // reduced trace: whole blocks
};

Layout layoutOf(size_t count, int32_t start, int32_t end) {
  Layout l;
  if (start < 0 || end < start || static_cast<size_t>(start) >= count) return l;
  l.valid = true;
  l.step = traceStep(start, end);
  const int64_t avail = std::min<int64_t>(end, static_cast<int64_t>(count));
  if (l.step <= kExactTraceStep) {
    l.exactEnd = std::max<int64_t>(avail, int64_t{start} + 1);
    return l;
  }
  // Block starts b = start + 1 + k * step with b <= end - step - 1 and b + step <= count.
  const int64_t lastStart =
      std::min<int64_t>(int64_t{end} - l.step - 1, static_cast<int64_t>(count) - l.step);
  if (lastStart >= int64_t{start} + 1) l.blocks = (lastStart - start - 1) / l.step + 1;
  return l;
}

template <class Code>
bool tracePoints(std::span<const Code> codes, int32_t start, int32_t end,
                 std::vector<TracePoint>& out, BlockScan which) {
  out.clear();
  const Layout l = layoutOf(codes.size(), start, end);
  if (!l.valid) return false;
  const Code* c = codes.data();
  if (l.step <= kExactTraceStep) {
    out.reserve(static_cast<size_t>(l.exactEnd - start));
    for (int64_t i = start; i < l.exactEnd; ++i)
      out.push_back({static_cast<int32_t>(i), static_cast<float>(c[i])});
    return true;
  }
  out.reserve(static_cast<size_t>(1 + 2 * l.blocks));
  out.push_back({start, static_cast<float>(c[start])});
  const BlockScanFn<Code> scan = blockScan<Code>(which);
  int64_t b = int64_t{start} + 1;
  for (int64_t k = 0; k < l.blocks; ++k, b += l.step) {
    const Extremes<Code> e = scan(c + b, l.step);
    const TracePoint hi{static_cast<int32_t>(b + e.maxAt), static_cast<float>(e.max)};
    const TracePoint lo{static_cast<int32_t>(b + e.minAt), static_cast<float>(e.min)};
    if (e.maxAt <= e.minAt) {
      out.push_back(hi);
      out.push_back(lo);
    } else {
      out.push_back(lo);
      out.push_back(hi);
    }
  }
  return true;
}

}  // namespace

int32_t traceStep(int32_t start, int32_t end) {
  return static_cast<int32_t>((int64_t{end} - start) / kTraceBlocks);
}

size_t traceSize(size_t count, int32_t start, int32_t end) {
  const Layout l = layoutOf(count, start, end);
  if (!l.valid) return 0;
  if (l.step <= kExactTraceStep) return static_cast<size_t>(l.exactEnd - start);
  return static_cast<size_t>(1 + 2 * l.blocks);
}

bool PlotTracePoints(std::span<const int16_t> codes, int32_t start, int32_t end,
                     std::vector<TracePoint>& out, BlockScan scan) {
  return tracePoints(codes, start, end, out, scan);
}

bool PlotTracePoints(std::span<const float> codes, int32_t start, int32_t end,
                     std::vector<TracePoint>& out, BlockScan scan) {
  return tracePoints(codes, start, end, out, scan);
}

}  // namespace pm::display
