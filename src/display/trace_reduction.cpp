#include "display/trace_reduction.h"

#include <algorithm>
#include <cstring>

namespace pm::display {
namespace {

// Lanes of one block scan (GCC/Clang vector extensions, lowered to whatever the target has):
// eight samples at a time, with the chunk number at which each lane last took a new extreme.
template <class Code>
struct Lanes;
template <>
struct Lanes<int16_t> {
  using Values = int16_t __attribute__((vector_size(16)));
  using Index = int16_t __attribute__((vector_size(16)));
  using IndexElem = int16_t;
};
template <>
struct Lanes<float> {
  using Values = float __attribute__((vector_size(32)));
  using Index = int32_t __attribute__((vector_size(32)));
  using IndexElem = int32_t;
};
constexpr int32_t kLanes = 8;
// Chunks per segment: the chunk numbers of a segment fit the 16-bit lanes.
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

// Takes a later run's extremes where they are strictly beyond the current ones, so that the
// first occurrence wins.
template <class Code>
void merge(Extremes<Code>& e, const Extremes<Code>& later, int32_t offset) {
  if (later.max > e.max) {
    e.max = later.max;
    e.maxAt = later.maxAt + offset;
  }
  if (later.min < e.min) {
    e.min = later.min;
    e.minAt = later.minAt + offset;
  }
}

// chunks x 8 samples from p. Every lane starts from p[0] and takes a sample only when it is
// strictly beyond what the lane holds, so each lane keeps the first occurrence of its extremes;
// a lane that never moved holds p[0] itself, which the first sample already stands for.
template <class Code>
Extremes<Code> scanSegment(const Code* p, int32_t chunks) {
  using Values = typename Lanes<Code>::Values;
  using Index = typename Lanes<Code>::Index;
  using IndexElem = typename Lanes<Code>::IndexElem;
  Values mx = Values{} + p[0];
  Values mn = mx;
  Index imx = Index{};
  Index imn = Index{};
  for (int32_t c = 0; c < chunks; ++c) {
    Values v;
    std::memcpy(&v, p + static_cast<ptrdiff_t>(c) * kLanes, sizeof v);
    const Index cur = Index{} + static_cast<IndexElem>(c);
    const auto gt = v > mx;
    mx = gt ? v : mx;
    imx = gt ? cur : imx;
    const auto lt = v < mn;
    mn = lt ? v : mn;
    imn = lt ? cur : imn;
  }
  Extremes<Code> e{p[0], 0, p[0], 0};
  for (int32_t l = 0; l < kLanes; ++l) {
    const int32_t maxAt = static_cast<int32_t>(imx[l]) * kLanes + l;
    if (mx[l] > e.max || (mx[l] == e.max && maxAt < e.maxAt)) {
      e.max = mx[l];
      e.maxAt = maxAt;
    }
    const int32_t minAt = static_cast<int32_t>(imn[l]) * kLanes + l;
    if (mn[l] < e.min || (mn[l] == e.min && minAt < e.minAt)) {
      e.min = mn[l];
      e.minAt = minAt;
    }
  }
  return e;
}

// Extremes of the n >= 1 samples from p, each sample read once.
template <class Code>
Extremes<Code> scanBlock(const Code* p, int32_t n) {
  Extremes<Code> e{p[0], 0, p[0], 0};
  int32_t i = 0;
  while (n - i >= kLanes) {
    const int32_t chunks = std::min((n - i) / kLanes, kSegmentChunks);
    merge(e, scanSegment(p + i, chunks), i);
    i += chunks * kLanes;
  }
  for (; i < n; ++i) {
    if (p[i] > e.max) {
      e.max = p[i];
      e.maxAt = i;
    } else if (p[i] < e.min) {
      e.min = p[i];
      e.minAt = i;
    }
  }
  return e;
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
                 std::vector<TracePoint>& out) {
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
  int64_t b = int64_t{start} + 1;
  for (int64_t k = 0; k < l.blocks; ++k, b += l.step) {
    const Extremes<Code> e = scanBlock(c + b, l.step);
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
                     std::vector<TracePoint>& out) {
  return tracePoints(codes, start, end, out);
}

bool PlotTracePoints(std::span<const float> codes, int32_t start, int32_t end,
                     std::vector<TracePoint>& out) {
  return tracePoints(codes, start, end, out);
}

}  // namespace pm::display
