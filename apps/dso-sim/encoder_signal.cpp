// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder_signal.h"

#include <algorithm>
#include <cmath>

namespace pm::sim {
namespace {

uint64_t splitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class Random {
 public:
  explicit Random(uint64_t seed) : s_(splitMix(seed) | 1) {}
  uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Approximately normal with unit variance: four 16-bit uniforms summed (Irwin-Hall).
  double normal() {
    const uint64_t r = next();
    const double sum =
        static_cast<double>((r & 0xFFFF) + ((r >> 16) & 0xFFFF) + ((r >> 32) & 0xFFFF) + (r >> 48));
    return (sum / 65536.0 - 2.0) * 1.7320508075688772;  // sqrt(12 / 4)
  }

 private:
  uint64_t s_;
};

struct Edge {
  double t;  // seconds
  int dir;   // +1 rising, -1 falling
};

// Square wave of period p and high time hi from phase t0 (a rising edge), over from .. span + p,
// each edge moved by normal jitter of rms sigma. `keep` selects which cycles get a pulse and
// where its rising edge goes; the rising edge of every cycle (nominal where it has no pulse) goes
// to `rises`, indexed from the first cycle, when that is not null.
template <class Keep>
std::vector<Edge> pulses(double t0, double p, double high, double from, double span, double sigma,
                         Random& rng, Keep keep, std::vector<double>* rises = nullptr) {
  std::vector<Edge> edges;
  const long first = static_cast<long>(std::floor((from - t0) / p));
  const long last = static_cast<long>(std::ceil((span + p - t0) / p));
  edges.reserve(static_cast<size_t>(std::max(0L, last - first + 1)) * 2);
  if (rises) rises->clear();
  for (long k = first; k <= last; ++k) {
    const double rise = t0 + static_cast<double>(k) * p;
    if (!keep(k)) {
      if (rises) rises->push_back(rise);
      continue;
    }
    const double r = rise + sigma * rng.normal();
    if (rises) rises->push_back(r);
    edges.push_back({keep.rise(k, r), +1});
    edges.push_back({rise + high + sigma * rng.normal(), -1});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.t < b.t; });
  return edges;
}

// Which cycles of a channel have a pulse, and where its rising edge goes.
struct Cycles {
  int every = 0;            // keep only every `every`th cycle (from `at`); 0: all
  long at = 0;
  int missingEvery = 0;     // leave out every Nth cycle
  int glitchEvery = 0;      // every Nth cycle rises at the moment in `onto`
  const std::vector<double>* onto = nullptr;
  long first = 0;           // the cycle `onto` starts with
  static long mod(long k, long n) { return ((k % n) + n) % n; }
  bool operator()(long k) const {
    if (every > 0 && mod(k - at, every) != 0) return false;
    return !(missingEvery > 0 && mod(k, missingEvery) == missingEvery - 1);
  }
  double rise(long k, double r) const {
    if (glitchEvery > 0 && onto && mod(k, glitchEvery) == glitchEvery - 1) {
      const long i = k - first;
      if (i >= 0 && i < static_cast<long>(onto->size())) return (*onto)[static_cast<size_t>(i)];
    }
    return r;
  }
};

// The shaft turns back at tr: past it, every edge before tr comes again mirrored about tr, in
// the other direction.
void turnBack(std::vector<Edge>& edges, double tr, double until) {
  std::vector<Edge> out;
  out.reserve(edges.size());
  for (const Edge& e : edges)
    if (e.t <= tr) out.push_back(e);
  for (auto it = edges.rbegin(); it != edges.rend(); ++it)
    if (it->t < tr && 2 * tr - it->t <= until) out.push_back({2 * tr - it->t, -it->dir});
  edges = std::move(out);
}

// Code of a value in code units: rounded, held to 16 bits, and for 8-bit modes to the nearest
// multiple of 256.
inline int16_t toCode(double x, bool eightBit) {
  x = std::clamp(x, -32768.0, 32767.0);
  int32_t r = static_cast<int32_t>(x + 32768.5) - 32768;
  if (eightBit) r = std::min(((r + 32768 + 128) & ~255) - 32768, 32512);
  return static_cast<int16_t>(r);
}

// Renders edges with linear ramps of full width w between the levels lo and hi, plus noise.
// Between ramps the level is constant, so those runs cost one random number per sample.
void render(const std::vector<Edge>& edges, double w, double lo, double hi, double noise,
            double vdiv, double offset, bool eightBit, const Record& rec, Random& rng,
            int16_t* out) {
  const double half = w / 2;
  const double scale = 8192.0 / vdiv;
  const double noiseCodes = noise * scale;
  const auto codeUnits = [&](double f) {
    return (lo + (hi - lo) * std::clamp(f, 0.0, 1.0) + offset) * scale;
  };
  double base = 0;
  size_t next = 0;
  int32_t i = 0;
  while (i < rec.points) {
    const double t = static_cast<double>(i) * rec.delta;
    while (next < edges.size() && edges[next].t + half <= t) base += edges[next++].dir;
    if (next == edges.size() || edges[next].t - half >= t) {
      // Flat until the next ramp starts.
      int32_t until = rec.points;
      if (next < edges.size()) {
        const double first = std::floor((edges[next].t - half) / rec.delta) + 1;
        until = static_cast<int32_t>(
            std::clamp(first, static_cast<double>(i + 1), static_cast<double>(rec.points)));
      }
      const double level = codeUnits(base);
      if (noiseCodes > 0) {
        for (; i < until; ++i) out[i] = toCode(level + noiseCodes * rng.normal(), eightBit);
      } else {
        const int16_t code = toCode(level, eightBit);
        for (; i < until; ++i) out[i] = code;
      }
      continue;
    }
    double f = base;
    for (size_t k = next; k < edges.size() && edges[k].t - half < t; ++k)
      f += edges[k].dir * ((t - edges[k].t) / w + 0.5);
    out[i++] = toCode(codeUnits(f) + (noiseCodes > 0 ? noiseCodes * rng.normal() : 0.0), eightBit);
  }
}

}  // namespace

int16_t codeOf(double volts, double voltPerDiv, double offset) {
  const double code = std::nearbyint((volts + offset) * 8192.0 / voltPerDiv);
  return static_cast<int16_t>(std::clamp(code, -32768.0, 32767.0));
}

void generateRecord(const SimOptions& o, double timePerDiv, uint64_t number, Record& rec) {
  rec.points = o.points;
  rec.timePerDiv = timePerDiv;
  rec.delta = 10.0 * timePerDiv / o.points;
  rec.number = number;
  const double span = 10.0 * timePerDiv;
  Random rng(o.seed * 0x100000001B3ull + number);

  const double p = 1.0 / o.frequency;
  const double high = p * o.duty / 100.0;
  const double sigma = p * o.jitter / 100.0;
  const double phase = rng.uniform() * p;
  const long indexPhase = static_cast<long>(rng.next() % static_cast<uint64_t>(o.indexEvery));
  // A turn back retraces the path before it, so the edges start that much earlier.
  const double tr = o.reverseAt * span;
  const double from = o.reverseAt > 0 ? std::min(-p, 2 * tr - span - p) : -p;
  const double lag = p * (o.phaseDeg / 360.0);
  Cycles a;
  a.missingEvery = o.missingPulseEvery;
  Cycles index;
  index.every = o.indexEvery;
  index.at = indexPhase;
  std::vector<double> aRises;
  // Gate pulse: its edges wander by up to 1 % of the record from one acquisition to the next.
  const double gateRise = (o.gateStart + (rng.uniform() - 0.5) * 0.02) * span;
  const double gateFall = (o.gateEnd + (rng.uniform() - 0.5) * 0.02) * span;

  std::array<std::vector<Edge>, 4> edges;
  edges[0] = pulses(phase, p, high, from, span, sigma, rng, a, &aRises);
  // B's cycle k follows A's cycle k by the lag; a glitch puts its rise on A's.
  Cycles b;
  b.glitchEvery = o.glitchEvery;
  b.onto = &aRises;
  b.first = static_cast<long>(std::floor((from - phase) / p));
  edges[1] = pulses(phase + lag, p, high, from, span, sigma, rng, b);
  edges[2] = pulses(phase + p / 4, p, p / 4, from, span, sigma, rng, index);
  edges[3] = {{std::max(gateRise, rec.delta), +1}, {std::min(gateFall, span), -1}};
  if (o.reverseAt > 0)
    for (int c = 0; c < 3; ++c) turnBack(edges[static_cast<size_t>(c)], tr, span + p);
  const double w = std::max(o.riseTime / 0.8, rec.delta * 1e-3);
  const bool eightBit = o.mode != QLatin1String("HIGH_RES") && o.mode != QLatin1String("AVERAGE");
  std::vector<int16_t> codes(static_cast<size_t>(rec.points));
  for (int c = 0; c < 4; ++c) {
    Random noise(rng.next());
    render(edges[c], w, o.low, o.high, o.noise, o.voltPerDiv[c], o.offset[c], eightBit, rec, noise,
           codes.data());
    // Fresh buffers: a transfer still being sent keeps the previous record's.
    QByteArray words(2 * static_cast<qsizetype>(rec.points), Qt::Uninitialized);
    QByteArray bytes(static_cast<qsizetype>(rec.points), Qt::Uninitialized);
    auto* wp = reinterpret_cast<uint8_t*>(words.data());
    auto* bp = reinterpret_cast<uint8_t*>(bytes.data());
    for (int32_t i = 0; i < rec.points; ++i) {
      const auto u = static_cast<uint16_t>(codes[i]);
      wp[2 * i] = static_cast<uint8_t>(u >> 8);
      wp[2 * i + 1] = static_cast<uint8_t>(u & 0xFF);
      bp[i] = static_cast<uint8_t>(std::min(127, (codes[i] + 128) >> 8));
    }
    rec.words[c] = std::move(words);
    rec.bytes[c] = std::move(bytes);
  }
}

}  // namespace pm::sim
