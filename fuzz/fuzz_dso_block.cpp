// SPDX-License-Identifier: GPL-3.0-or-later
// The binary block reader, the wave decoder, the fill outside the transfer range and the
// moving-average copy.
//
// The first bytes of the input choose the block's length bound, how the stream is cut into
// pieces (and whether data go through dataSpace/commitData), the format and scale of the
// decoding, the range and the smoothing count; the rest is the byte stream from the instrument.
// Checked:
// - up to three blocks read one after another with one reader: each ends Done exactly when the
//   stream holds "#8", eight digits L <= the bound, L bytes and one more, with those bytes and
//   that terminator; Error exactly when the header is not of that form or L is above the
//   bound; otherwise it still needs the missing bytes. feed never takes more than missing()
//   and never takes anything once the block has ended;
// - DecodeWave refuses a block shorter than the range and then writes nothing; otherwise it
//   writes exactly the range, with the codes and volts of the decoding rule;
// - FillOutsideRange writes 0 V outside the range and nothing inside it;
// - SmoothCopy equals the plain window mean (codes exactly; volts exactly for windows of up to
//   129 samples, within rounding for wider ones);
// - DecodeAndSmooth, piece by piece and on several threads, gives exactly what DecodeWave,
//   FillOutsideRange and SmoothCopy through the scratch tables give, also on records of many
//   pieces (the payload repeated to the range's length).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sources/dso_block.h"
#include "sources/dso_decode.h"
#include "sources/dso_decode_smooth.h"

namespace {

using pm::fuzz::InputReader;
using pm::sources::BlockReader;
using pm::sources::kBlockHeaderSize;

bool sameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// What a block of the stream at pos must give: the state, the bytes it takes when done.
struct Expected {
  BlockReader::State state;
  size_t length = 0;
  size_t used = 0;
};

Expected expectedBlock(const uint8_t* s, size_t n, size_t maxLength) {
  if (n < kBlockHeaderSize) return {BlockReader::State::NeedMore, 0, n};
  bool ok = s[0] == '#' && s[1] == '8';
  size_t length = 0;
  for (size_t i = 2; i < kBlockHeaderSize; ++i) {
    ok = ok && s[i] >= '0' && s[i] <= '9';
    if (ok) length = length * 10 + (s[i] - '0');
  }
  if (!ok || length > maxLength) return {BlockReader::State::Error, 0, kBlockHeaderSize};
  if (n < kBlockHeaderSize + length + 1) return {BlockReader::State::NeedMore, length, n};
  return {BlockReader::State::Done, length, kBlockHeaderSize + length + 1};
}

// Reads one block from the front of the stream in pieces; returns the bytes taken.
size_t readBlock(BlockReader& reader, const uint8_t* s, size_t n, size_t maxLength,
                 uint8_t pattern, bool direct) {
  reader.reset(maxLength);
  PM_CHECK(reader.state() == BlockReader::State::NeedMore && !reader.headerRead());
  PM_CHECK(reader.missing() == kBlockHeaderSize && reader.data().empty());
  size_t pos = 0;
  unsigned step = pattern;
  while (pos < n && reader.state() == BlockReader::State::NeedMore) {
    step = step * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(n - pos, 1 + (step >> 16) % (pattern % 4 == 0 ? 3 : 40));
    const size_t missing = reader.missing();
    PM_CHECK(missing > 0);
    if (direct && reader.headerRead()) {
      const std::span<uint8_t> space = reader.dataSpace();
      PM_CHECK(space.size() == reader.length() - reader.data().size());
      PM_CHECK(space.size() + 1 == missing);
      if (!space.empty()) {
        const size_t k = std::min(space.size(), piece);
        std::memcpy(space.data(), s + pos, k);
        reader.commitData(k);
        PM_CHECK(reader.missing() == missing - k);
        pos += k;
        continue;
      }
    }
    // While the header is incomplete, missing() counts only the header; one piece may hold
    // the header and data after it.
    const bool lengthKnown = reader.headerRead();
    const size_t used = reader.feed(std::span<const uint8_t>(s + pos, piece));
    PM_CHECK(used > 0 && used <= piece);
    if (lengthKnown) PM_CHECK(used <= missing);
    pos += used;
  }
  // Once ended the reader takes nothing more.
  if (reader.state() != BlockReader::State::NeedMore) {
    PM_CHECK(reader.missing() == 0);
    if (pos < n) PM_CHECK(reader.feed(std::span<const uint8_t>(s + pos, n - pos)) == 0);
    PM_CHECK(reader.dataSpace().empty());
  }

  const Expected e = expectedBlock(s, n, maxLength);
  PM_CHECK_MSG(reader.state() == e.state, "state " + std::to_string(int(reader.state())) +
                                              ", expected " + std::to_string(int(e.state)));
  PM_CHECK(pos == e.used);
  if (e.state == BlockReader::State::Error) {
    PM_CHECK(!reader.error().empty());
  } else {
    PM_CHECK(reader.error().empty());
  }
  if (e.state == BlockReader::State::Done) {
    PM_CHECK(reader.length() == e.length && reader.data().size() == e.length);
    if (e.length > 0)
      PM_CHECK(std::memcmp(reader.data().data(), s + kBlockHeaderSize, e.length) == 0);
    PM_CHECK(reader.terminator() == s[kBlockHeaderSize + e.length]);
  } else if (e.state == BlockReader::State::NeedMore && n >= kBlockHeaderSize) {
    PM_CHECK(reader.headerRead() && reader.length() == e.length);
    PM_CHECK(reader.missing() == kBlockHeaderSize + e.length + 1 - n);
    PM_CHECK(reader.data().size() == n - kBlockHeaderSize);
    if (n > kBlockHeaderSize)
      PM_CHECK(std::memcmp(reader.data().data(), s + kBlockHeaderSize, n - kBlockHeaderSize) == 0);
  } else if (e.state == BlockReader::State::NeedMore) {
    PM_CHECK(reader.missing() == kBlockHeaderSize - n);
  }
  return pos;
}

constexpr int16_t kCanaryCode = 0x5A5A;
constexpr float kCanaryVolt = -12345.5f;

void checkDecode(std::span<const uint8_t> data, pm::sources::WaveFormat format, int32_t start,
                 int32_t end, const pm::sources::ChannelScale& scale) {
  const size_t n = static_cast<size_t>(std::max(end, 0)) + 1;
  std::vector<int16_t> raw(n, kCanaryCode);
  std::vector<float> volt(n, kCanaryVolt);
  const std::string error =
      pm::sources::DecodeWave(data, format, start, end, scale, "CH2", raw.data(), volt.data());
  const size_t word = pm::sources::wordSize(format);
  const bool fits = start >= 0 && end >= start &&
                    data.size() >= (static_cast<size_t>(end - start) + 1) * word;
  PM_CHECK(error.empty() == fits);
  for (size_t i = 0; i < n; ++i) {
    const bool inRange = fits && static_cast<int32_t>(i) >= start;
    if (!inRange) {
      PM_CHECK(raw[i] == kCanaryCode && pm::fuzz::sameBits(volt[i], kCanaryVolt));
      continue;
    }
    const size_t k = i - static_cast<size_t>(start);
    int32_t code;
    float v;
    if (format == pm::sources::WaveFormat::Byte) {
      const int32_t b = static_cast<int8_t>(data[k]);
      code = b * 256;
      v = static_cast<float>(scale.invert ? -b : b) * (scale.voltPerDiv / 32.0f) - scale.offset;
    } else {
      const int32_t w = static_cast<int16_t>(data[2 * k] << 8 | data[2 * k + 1]);
      code = w;
      v = static_cast<float>(scale.invert ? -w : w) * (scale.voltPerDiv / 8192.0f) - scale.offset;
    }
    if (scale.invert) code = code == -32768 ? 32767 : -code;
    PM_CHECK(raw[i] == code);
    PM_CHECK(sameFloat(volt[i], v));
  }
}

void checkFill(int32_t points, int32_t start, int32_t end, const pm::sources::ChannelScale& scale) {
  const size_t n = static_cast<size_t>(std::max(points, 0));
  std::vector<int16_t> raw(n, kCanaryCode);
  std::vector<float> volt(n, kCanaryVolt);
  pm::sources::FillOutsideRange(points, start, end, scale, raw.data(), volt.data());
  const int16_t zero = pm::sources::zeroVoltCode(scale);
  for (size_t i = 0; i < n; ++i) {
    const int32_t at = static_cast<int32_t>(i);
    if (at < start || at > end) {
      PM_CHECK(raw[i] == zero && volt[i] == 0.0f);
    } else {
      PM_CHECK(raw[i] == kCanaryCode && pm::fuzz::sameBits(volt[i], kCanaryVolt));
    }
  }
}

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void checkSmooth(const std::vector<int16_t>& codes, const std::vector<float>& volts, int32_t first,
                 int32_t n) {
  const int32_t last = static_cast<int32_t>(codes.size()) - 1;
  if (last < 0 || first > last) return;
  std::vector<int16_t> to(codes.size(), kCanaryCode);
  pm::sources::SmoothCopy(codes.data(), first, last, n, to.data());
  std::vector<float> tov(volts.size(), kCanaryVolt);
  pm::sources::SmoothCopy(volts.data(), first, last, n, tov.data());

  const int64_t h = n <= 2 ? 0 : static_cast<int64_t>(std::nearbyint((n - 1) / 2.0));
  const int64_t d = 2 * h + 1;
  auto clampIndex = [&](int64_t j) { return j < 0 ? 0 : j > last ? last : j; };
  double maxAbs = 0;
  bool allFinite = true;
  for (float v : volts) {
    allFinite = allFinite && std::isfinite(v);
    maxAbs = std::max(maxAbs, static_cast<double>(std::fabs(v)));
  }
  for (int32_t i = 0; i <= last; ++i) {
    if (i < first) {
      PM_CHECK(to[i] == kCanaryCode && pm::fuzz::sameBits(tov[i], kCanaryVolt));
      continue;
    }
    // Window sums with the clamped ends counted, not walked.
    const int64_t lo = i - h, hi = i + h;
    const int64_t below = lo < 0 ? -lo : 0, above = hi > last ? hi - last : 0;
    int64_t sum = below * codes[0] + above * codes[last];
    double dsum = static_cast<double>(below) * volts[0] + static_cast<double>(above) * volts[last];
    for (int64_t j = std::max<int64_t>(lo, 0); j <= std::min<int64_t>(hi, last); ++j) {
      sum += codes[j];
      dsum += volts[j];
    }
    const int64_t mean = floorDiv(2 * sum + d, 2 * d);  // d is odd: no halves
    PM_CHECK_MSG(to[i] == mean, "code " + std::to_string(i) + " of window " + std::to_string(d) +
                                    ": " + std::to_string(to[i]) + ", expected " +
                                    std::to_string(mean));
    if (h <= 64) {
      float fsum = 0;
      for (int64_t j = i - h; j <= i + h; ++j) fsum += volts[clampIndex(j)];
      const float expected = h == 0 ? volts[i] : fsum / static_cast<float>(d);
      PM_CHECK_MSG(sameFloat(tov[i], expected), "volt " + std::to_string(i) + " of window " +
                                                    std::to_string(d));
    } else if (allFinite && maxAbs < 1e30) {
      const double expected = dsum / static_cast<double>(d);
      PM_CHECK_MSG(std::fabs(tov[i] - expected) <= 1e-6 * maxAbs + 1e-37,
                   "volt " + std::to_string(i) + " of window " + std::to_string(d));
    }
  }
}

// The fused decoder against the three steps it stands for. mode: 0 a short record, 1 one of a
// few pieces with any window, 2 one of many pieces on several threads with short windows.
void checkFused(std::span<const uint8_t> payload, pm::sources::WaveFormat format,
                const pm::sources::ChannelScale& scale, int mode, uint32_t pick, int threads,
                int32_t n) {
  if (payload.empty()) return;
  constexpr int32_t kPiece = 16384;
  const int32_t points = mode == 0   ? 10 + static_cast<int32_t>(pick % 1000)
                         : mode == 1 ? 2 * kPiece + static_cast<int32_t>(pick % 3000)
                                     : 8 * kPiece + static_cast<int32_t>(pick % 5000);
  if (mode == 2) n %= 10;
  const int32_t start = static_cast<int32_t>((pick >> 8) % static_cast<uint32_t>(points));
  const int32_t end =
      std::min<int32_t>(points - 1, start + static_cast<int32_t>((pick >> 4) % static_cast<uint32_t>(points)));
  const size_t ws = pm::sources::wordSize(format);
  std::vector<uint8_t> data(static_cast<size_t>(end - start + 1) * ws);
  for (size_t i = 0; i < data.size(); ++i) data[i] = payload[i % payload.size()];

  const size_t np = static_cast<size_t>(points);
  std::vector<int16_t> rs(np), er(np);
  std::vector<float> vs(np), ev(np);
  PM_CHECK(pm::sources::DecodeWave(data, format, start, end, scale, "", rs.data(), vs.data()).empty());
  pm::sources::FillOutsideRange(points, start, end, scale, rs.data(), vs.data());
  pm::sources::SmoothCopy(rs.data(), 0, points - 1, n, er.data());
  pm::sources::SmoothCopy(vs.data(), 0, points - 1, n, ev.data());

  std::vector<int16_t> rs2(np, kCanaryCode), ar(np, kCanaryCode);
  std::vector<float> vs2(np, kCanaryVolt), av(np, kCanaryVolt);
  pm::sources::DecodeAndSmooth(data, format, start, end, scale, points, n, threads, rs2.data(),
                               vs2.data(), ar.data(), av.data());
  for (size_t i = 0; i < np; ++i) {
    PM_CHECK_MSG(ar[i] == er[i], "code " + std::to_string(i) + " of " + std::to_string(points) +
                                     ", range " + std::to_string(start) + ".." +
                                     std::to_string(end) + ", count " + std::to_string(n));
    PM_CHECK_MSG(pm::fuzz::sameBits(av[i], ev[i]),
                 "volt " + std::to_string(i) + " of " + std::to_string(points) + ", range " +
                     std::to_string(start) + ".." + std::to_string(end) + ", count " +
                     std::to_string(n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in(data, size);
  const size_t maxLength = in.u16() % 1200;
  const uint8_t pattern = in.byte();
  const uint8_t flags = in.byte();
  pm::sources::ChannelScale scale;
  scale.voltPerDiv = in.f32();
  scale.offset = in.f32();
  scale.invert = flags & 4;
  const int32_t startPick = static_cast<int32_t>(in.u16() % 80) - 8;
  const int32_t countPick = static_cast<int32_t>(in.u16() % 700) - 4;
  const uint16_t smoothPick = in.u16();
  const int32_t pointsPick = static_cast<int32_t>(in.byte() % 40);
  const auto format = flags & 2 ? pm::sources::WaveFormat::Word : pm::sources::WaveFormat::Byte;

  BlockReader reader;
  const uint8_t* s = in.rest();
  size_t n = in.left();
  std::vector<uint8_t> lastData;
  for (int block = 0; block < 3 && n > 0; ++block) {
    const size_t used = readBlock(reader, s, n, maxLength, pattern, flags & 1);
    if (!reader.done()) break;
    lastData.assign(reader.data().begin(), reader.data().end());
    s += used;
    n -= used;
  }

  // Decoding: the last complete block's data, or the raw stream when no block was complete.
  std::span<const uint8_t> payload(lastData);
  if (lastData.empty()) payload = std::span<const uint8_t>(in.rest(), in.left());
  const int32_t start = startPick;
  const int32_t end = start + countPick;
  checkDecode(payload, format, start, end, scale);

  if (start >= 0 && end >= start) {
    const int32_t points = end + 1 + pointsPick - 20;
    checkFill(points, start, end, scale);
  }

  // Smoothing of decoded samples: codes and volts of the whole payload in the chosen format.
  const int32_t samples = static_cast<int32_t>(std::min<size_t>(
      payload.size() / pm::sources::wordSize(format), 700));
  if (samples > 0) {
    std::vector<int16_t> codes(static_cast<size_t>(samples));
    std::vector<float> volts(static_cast<size_t>(samples));
    PM_CHECK(pm::sources::DecodeWave(payload, format, 0, samples - 1, scale, "CH1", codes.data(),
                                     volts.data())
                 .empty());
    const int32_t nSmooth = smoothPick & 0x8000 ? smoothPick : smoothPick % 300;
    const int32_t first = static_cast<int32_t>(pattern) % (samples + 1);
    checkSmooth(codes, volts, first % samples, nSmooth);
  }

  // The long records cost milliseconds each: one input in 32 gets one of them.
  const int longRecord = (pattern & 3) == 0 ? (flags >> 3 & 7) - 5 : 0;
  const int mode = longRecord > 0 ? longRecord : 0;
  const uint32_t pick = static_cast<uint32_t>(countPick + 4) * 131 + static_cast<uint32_t>(startPick + 8) * 70001u + pattern;
  checkFused(payload, format, scale, mode, pick, 1 + (flags >> 6), smoothPick % 300);
  return 0;
}
