// Wave file reader. The file is read in large blocks; every line goes through the exact
// line-by-line path (processLine) until the data section starts. In the data section a block is
// first tried on the fast path: the block is cut at line ends into chunks, the threads count
// the rows of their chunks, then parse them in parallel into their rows. The fast path only
// takes blocks in which every non-blank line is a plain row of numbers that lies before the
// row limit; any other block (a key line, a damaged row, a stray CR, the last rows before
// "Points") is redone on the exact path, so the result is the same as a line-by-line read.
#include "sources/wave_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/number_text.h"
#include "core/text_codec.h"

namespace pm::sources {
namespace {

using std::string_view;

bool isSpace(char c) { return c == ' ' || c == '\t'; }

bool isBlank(string_view s) {
  for (char c : s)
    if (!isSpace(c)) return false;
  return true;
}

// A key as it may appear in a message: printable ASCII, shortened.
std::string printableKey(string_view key) {
  std::string out;
  for (char c : key.substr(0, 40)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  if (key.size() > 40) out += "...";
  return out;
}

// Parses a data row (a line without CR or LF). Fields 0 and 1 are channels 1 and 2; when field 2
// is present and not blank, fields 2 and 3 are channels 3 and 4; further fields are ignored. Each
// value must be a number in float32 range with nothing but spaces around it. Returns the number
// of values stored in v (2 or 4), or 0 for a row that is not a row of numbers.
int parseRow(string_view line, float v[4]) {
  const size_t n = line.size();
  size_t pos = 0;
  for (int f = 0; f < 4; ++f) {
    if (f == 2) {
      size_t q = pos;
      while (q < n && isSpace(line[q])) ++q;
      if (q == n || line[q] == ',') return 2;
    }
    double d = 0;
    const size_t used = core::parseNumberPrefix(line.substr(pos), d);
    if (used == 0 || !(std::fabs(d) <= FLT_MAX)) return 0;
    pos += used;
    while (pos < n && isSpace(line[pos])) ++pos;
    v[f] = static_cast<float>(d);
    if (f == 3) return 4;
    if (pos == n) return f == 1 ? 2 : 0;  // field f is the last one
    if (line[pos] != ',') return 0;
    ++pos;
  }
  return 4;
}

// How the fast path sees a line (LF excluded): blank (spaces and tabs, then at most one CR), a
// row that begins like a number, or anything else (left to the exact path).
enum class LineKind { Blank, Row, Other };
LineKind fastKind(const char* p, const char* e) {
  while (p < e && isSpace(*p)) ++p;
  if (p == e || (*p == '\r' && p + 1 == e)) return LineKind::Blank;
  const char c = *p;
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' ? LineKind::Row
                                                                      : LineKind::Other;
}

// Runs f(0) .. f(n - 1), f(0) on the calling thread and the others on threads of their own; a
// thread that cannot be started runs its part on the calling thread.
template <class F>
void runParts(int n, F& f) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(n));
  std::vector<int> inline_;
  for (int i = 1; i < n; ++i) {
    try {
      threads.emplace_back([&f, i] { f(i); });
    } catch (const std::exception&) {
      inline_.push_back(i);
    }
  }
  f(0);
  for (int i : inline_) f(i);
  for (auto& t : threads) t.join();
}

class WaveFileReader {
 public:
  WaveFileReader(core::WaveSetup& setup, float* const ch[4], const float* const previous[4],
                 const WaveReadOptions& options)
      : setup_(setup), options_(options) {
    for (int c = 0; c < 4; ++c) {
      ch_[c] = ch[c];
      const float* p = previous ? previous[c] : nullptr;
      prev_[c] = p == ch[c] ? nullptr : p;  // in place: the samples are already there
    }
    threads_ = options.threads > 0
                   ? options.threads
                   : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  }

  int read(const std::string& path, std::string& reason);

 private:
  void fail(std::string why) {
    if (!failed_) reason_ = std::move(why);
    failed_ = true;
    done_ = true;
  }
  std::string lineText() const { return " on line " + std::to_string(lineNo_); }

  void processBlock(const char* b, size_t n);
  void processLine(string_view raw);
  void processKey(string_view line, string_view key, string_view value);
  void dataRow(string_view line);
  bool fastRange(const char* b, size_t n);
  void storeRow(int32_t row, const float v[4], int count) {
    ch_[0][row] = v[0];
    ch_[1][row] = v[1];
    if (count == 4) {
      ch_[2][row] = v[2];
      ch_[3][row] = v[3];
    } else {
      if (prev_[2]) ch_[2][row] = prev_[2][row];
      if (prev_[3]) ch_[3][row] = prev_[3][row];
    }
  }
  std::optional<float> headerFloat(string_view value, const char* label);
  int channelOf(string_view key, int highest);

  core::WaveSetup& setup_;
  WaveReadOptions options_;
  float* ch_[4];
  const float* prev_[4];
  int threads_ = 1;

  int64_t lineNo_ = 1;  // number of the line being processed
  bool dataFlag_ = false;
  bool sawData_ = false;
  int32_t rows_ = 0;
  std::optional<int32_t> filePoints_;
  bool done_ = false;
  bool failed_ = false;
  std::string reason_;
  std::string scratch_;  // a line with its CR characters removed
  int64_t fastRows_ = 0;
};

int WaveFileReader::read(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = "cannot open the file";
    return -1;
  }
  size_t cap = std::max<size_t>(options_.blockBytes, 64);
  std::unique_ptr<char[]> buf(new char[cap]);
  size_t len = 0;
  bool eof = false;
  bool first = true;
  while (!done_) {
    while (!eof && len < cap) {
      const ssize_t r = ::read(fd, buf.get() + len, cap - len);
      if (r < 0) {
        if (errno == EINTR) continue;
        fail("cannot read the file");
        break;
      }
      if (r == 0)
        eof = true;
      else
        len += static_cast<size_t>(r);
    }
    if (done_) break;
    if (first && len >= 3 && std::memcmp(buf.get(), "\xEF\xBB\xBF", 3) == 0) {
      std::memmove(buf.get(), buf.get() + 3, len - 3);  // a UTF-8 byte order mark
      len -= 3;
      first = false;
      if (!eof) continue;
    }
    first = false;
    if (len == 0) break;
    size_t end = len;
    if (!eof) {
      while (end > 0 && buf[end - 1] != '\n') --end;
      if (end == 0) {  // no line end in the whole buffer
        if (cap > kMaxWaveLineBytes) {
          fail("line " + std::to_string(lineNo_) + " is longer than " +
               std::to_string(kMaxWaveLineBytes) + " bytes");
          break;
        }
        std::unique_ptr<char[]> bigger(new char[cap * 2]);
        std::memcpy(bigger.get(), buf.get(), len);
        buf = std::move(bigger);
        cap *= 2;
        continue;
      }
    }
    processBlock(buf.get(), end);
    std::memmove(buf.get(), buf.get() + end, len - end);
    len -= end;
  }
  ::close(fd);

  if (!failed_) {
    if (!sawData_)
      fail("no Ch1 V data section");
    else if (rows_ == 0)
      fail("no data rows");
    else if (filePoints_ && rows_ < *filePoints_)
      fail("the file ends after " + std::to_string(rows_) + " of " +
           std::to_string(*filePoints_) + " data rows");
  }
  if (failed_) {
    reason = reason_;
    return -1;
  }
  setup_.Points = rows_;
  if (options_.fastRows) *options_.fastRows = fastRows_;
  return 0;
}

void WaveFileReader::processBlock(const char* b, size_t n) {
  size_t pos = 0;
  bool fastTried = false;
  while (pos < n && !done_) {
    if (dataFlag_ && !fastTried && threads_ > 1) {
      fastTried = true;  // one try per block: a block that fails it is read line by line
      if (fastRange(b + pos, n - pos)) return;
    }
    const void* lf = std::memchr(b + pos, '\n', n - pos);
    const size_t lineEnd = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) : n;
    processLine(string_view(b + pos, lineEnd - pos));
    if (!lf) return;
    ++lineNo_;
    pos = lineEnd + 1;
  }
}

void WaveFileReader::processLine(string_view raw) {
  if (raw.size() > kMaxWaveLineBytes) {
    fail("line " + std::to_string(lineNo_) + " is longer than " +
         std::to_string(kMaxWaveLineBytes) + " bytes");
    return;
  }
  string_view line = raw;
  if (line.find('\r') != string_view::npos) {
    scratch_.clear();
    for (char c : raw)
      if (c != '\r') scratch_.push_back(c);
    line = scratch_;
  }
  if (isBlank(line)) return;
  const size_t comma = line.find(',');
  const string_view key = line.substr(0, comma);
  string_view value;
  if (comma != string_view::npos) {
    value = line.substr(comma + 1);
    value = value.substr(0, value.find(','));
  }
  processKey(line, key, value);
}

std::optional<float> WaveFileReader::headerFloat(string_view value, const char* label) {
  const std::optional<double> d = core::readStrict(value);
  if (!d || !(std::fabs(*d) <= FLT_MAX)) {
    fail(std::string("bad ") + label + " value" + lineText());
    return std::nullopt;
  }
  return static_cast<float>(*d);
}

// Channel number n of a per-channel key: its third character, 1 .. highest.
int WaveFileReader::channelOf(string_view key, int highest) {
  const int n = key.size() >= 3 && key[2] >= '0' && key[2] <= '9' ? key[2] - '0' : 0;
  if (n < 1 || n > highest) {
    fail("bad channel number in key " + printableKey(key));
    return -1;
  }
  return n - 1;
}

// Applies the key tests in their order; a line that is no key is a data row once the data
// section has started and is skipped before.
void WaveFileReader::processKey(string_view line, string_view key, string_view value) {
  auto starts = [&](string_view s) { return key.substr(0, s.size()) == s; };
  auto ends = [&](string_view s) {
    return key.size() >= s.size() && key.substr(key.size() - s.size()) == s;
  };
  const string_view mid = key.size() >= 8 ? key.substr(4, 4) : string_view();

  if (starts("Points")) {
    const std::optional<int32_t> n = core::toInt32(core::readLenient(value));
    if (!n || *n < 1) return fail("bad Points value" + lineText());
    if (*n > options_.capacity)
      return fail("Points value " + std::to_string(*n) + lineText() + " is above the " +
                  std::to_string(options_.capacity) + " samples a table holds");
    filePoints_ = *n;
    if (dataFlag_ && rows_ >= *n) {
      if (rows_ > *n)
        return fail("Points value " + std::to_string(*n) + lineText() + " is below the " +
                    std::to_string(rows_) + " data rows before it");
      done_ = true;
    }
  } else if (mid == "Disp") {
    const int c = channelOf(key, 5);
    if (c >= 0) setup_.ChDisplay[c] = core::fromShiftJis(value);
  } else if (mid == "Volt") {
    const int c = channelOf(key, 6);
    if (c < 0) return;
    if (auto f = headerFloat(value, "Volt/div")) setup_.VoltPerDiv[c] = *f;
  } else if (mid == "Offs") {
    const int c = channelOf(key, 5);
    if (c < 0) return;
    if (auto f = headerFloat(value, "Offset")) setup_.ChOffset[c] = *f;
  } else if (starts("Model")) {
    setup_.ModelName = core::fromShiftJis(value);
    const char last = setup_.ModelName.empty() ? '\0' : setup_.ModelName.back();
    setup_.ChannelCount = static_cast<int16_t>(last >= '0' && last <= '9' ? last - '0' : 0);
  } else if (starts("File")) {
    setup_.FileVersion = core::fromShiftJis(value);
  } else if (ends("Time")) {
    setup_.AcqTime = core::fromShiftJis(value);
  } else if (starts("Time")) {
    if (auto f = headerFloat(value, "Time/div")) setup_.TimePerDiv = *f;
  } else if (starts("Delay")) {
    if (auto f = headerFloat(value, "Delay")) setup_.Delay = *f;
  } else if (starts("Delta")) {
    if (auto f = headerFloat(value, "Delta")) setup_.Delta = *f;
  } else if (ends("Mode")) {
    setup_.AcqMode = core::fromShiftJis(value);
  } else if (key == "Ch1 V") {
    dataFlag_ = sawData_ = true;
    rows_ = 0;
  } else if (dataFlag_) {
    dataRow(line);
  }
}

void WaveFileReader::dataRow(string_view line) {
  if (rows_ >= options_.capacity)
    return fail("more than " + std::to_string(options_.capacity) + " data rows");
  float v[4];
  const int count = parseRow(line, v);
  if (count == 0) return fail("bad data value" + lineText());
  storeRow(rows_, v, count);
  ++rows_;
  if (filePoints_ && rows_ == *filePoints_) done_ = true;
}

bool WaveFileReader::fastRange(const char* b, size_t n) {
  if (n == 0) return true;
  const size_t minChunk = std::max<size_t>(options_.minChunkBytes, 1);
  const int parts = static_cast<int>(std::clamp<size_t>(n / minChunk, 1, threads_));

  // Chunk borders just after a line end.
  std::vector<size_t> border(static_cast<size_t>(parts) + 1, n);
  border[0] = 0;
  for (int i = 1; i < parts; ++i) {
    size_t at = std::max(border[i - 1], n / parts * i);
    const void* lf = std::memchr(b + at, '\n', n - at);
    border[i] = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) + 1 : n;
  }

  struct Part {
    int32_t rows = 0;
    int64_t lines = 0;  // line ends
    bool ok = true;
  };
  std::vector<Part> part(static_cast<size_t>(parts));

  auto count = [&](int i) {
    Part& p = part[i];
    const char* q = b + border[i];
    const char* const e = b + border[i + 1];
    while (q < e) {
      const void* lf = std::memchr(q, '\n', static_cast<size_t>(e - q));
      const char* le = lf ? static_cast<const char*>(lf) : e;
      if (static_cast<size_t>(le - q) > kMaxWaveLineBytes) p.ok = false;
      const LineKind kind = fastKind(q, le);
      if (kind == LineKind::Other) p.ok = false;
      if (kind == LineKind::Row) ++p.rows;
      if (!lf) break;
      ++p.lines;
      q = le + 1;
    }
  };
  runParts(parts, count);

  int64_t total = 0;
  for (const Part& p : part) {
    if (!p.ok) return false;
    total += p.rows;
  }
  int64_t limit = options_.capacity;
  if (filePoints_) limit = std::min<int64_t>(limit, *filePoints_);
  if (rows_ + total > limit) return false;

  std::vector<int32_t> firstRow(static_cast<size_t>(parts));
  int64_t lines = 0;
  for (int i = 0, r = rows_; i < parts; ++i) {
    firstRow[i] = r;
    r += part[i].rows;
    lines += part[i].lines;
  }

  auto parse = [&](int i) {
    Part& p = part[i];
    int32_t row = firstRow[i];
    const char* q = b + border[i];
    const char* const e = b + border[i + 1];
    while (q < e) {
      const void* lf = std::memchr(q, '\n', static_cast<size_t>(e - q));
      const char* le = lf ? static_cast<const char*>(lf) : e;
      if (fastKind(q, le) == LineKind::Row) {
        const char* lineEnd = le > q && le[-1] == '\r' ? le - 1 : le;
        float v[4];
        const int k = parseRow(string_view(q, static_cast<size_t>(lineEnd - q)), v);
        if (k == 0) {
          p.ok = false;
          return;
        }
        storeRow(row++, v, k);
      }
      if (!lf) break;
      q = le + 1;
    }
  };
  runParts(parts, parse);
  for (const Part& p : part)
    if (!p.ok) return false;

  rows_ += static_cast<int32_t>(total);
  fastRows_ += total;
  lineNo_ += lines;
  if (filePoints_ && rows_ == *filePoints_) done_ = true;
  return true;
}

}  // namespace

int ReadWaveFile(const std::string& path, core::WaveSetup& setup, float* const ch[4],
                 const float* const previous[4], std::string& reason,
                 const WaveReadOptions& options) {
  try {
    WaveFileReader reader(setup, ch, previous, options);
    return reader.read(path, reason);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory to read the file";
  } catch (const std::exception& e) {
    reason = std::string("cannot read the file (") + e.what() + ")";
  }
  return -1;
}

int ReadWaveFile(const std::string& path, core::WaveSetup& setup, float* const ch[4],
                 const float* const previous[4], std::string& reason) {
  return ReadWaveFile(path, setup, ch, previous, reason, WaveReadOptions{});
}

}  // namespace pm::sources
