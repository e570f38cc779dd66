// SPDX-License-Identifier: GPL-3.0-or-later
// Wave file reader. The file is read in large blocks; every line goes through the exact
// line-by-line path (processLine) until the data section starts. In the data section the fast
// path (fastRange) takes the plain rows of a block on several threads; it stops before any
// line that is not a plain row (a key, a blank line, a damaged row, a stray CR) and at the row
// limit, and that line goes the exact way. The fast path takes a line only where the exact path
// would store the same row, so the result is that of a line-by-line read.
#include "sources/wave_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "core/number_text.h"
#include "core/text_codec.h"
#include "sources/run_parts.h"
#include "sources/wave_file_pages.h"
#include "sources/wave_row.h"

namespace pm::sources {
namespace {

using std::string_view;

// Lines the exact path takes before the fast path tries again after it made little headway.
constexpr size_t kExactStretch = size_t{16} << 10;

// The pieces of one fill of a buffer: where it starts, what each piece read.
struct FillPieces {
  char* b = nullptr;
  size_t from = 0;
  int pieces = 0;
  std::vector<size_t> got;
  std::vector<char> failed;
};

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
    threads_ = options.threads > 0 ? options.threads : usableCores();
    exactOnly_ = options.threads == 1;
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
  void addRow(const float v[4], int count);
  size_t fastRange(const char* b, size_t n);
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
  void readyTables();
  int channelOf(string_view key, int highest);

  core::WaveSetup& setup_;
  WaveReadOptions options_;
  float* ch_[4];
  const float* prev_[4];
  int threads_ = 1;
  bool exactOnly_ = false;  // every line the line-by-line way

  int64_t lineNo_ = 1;  // number of the line being processed
  bool dataFlag_ = false;
  bool sawData_ = false;
  bool readied_ = false;
  int32_t rows_ = 0;
  std::optional<int32_t> filePoints_;
  bool done_ = false;
  bool failed_ = false;
  std::string reason_;
  std::string scratch_;  // a line with its CR characters removed
  struct Columns {  // the rows of one chunk, a table per channel
    std::unique_ptr<float[]> ch[4];
    size_t capacity = 0;
  };
  std::vector<Columns> partRows_;  // the rows each chunk but the first parsed
  // Reads the next block in pieces; run once, beside a parse.
  struct Prefetch {
    int pieces;
    std::function<void(int)>* piece;
    bool taken;  // the pieces were run
  };
  Prefetch* prefetch_ = nullptr;
  int64_t fastRows_ = 0;

  // Values read leniently: how many, on which lines.
  struct Stretch {
    int64_t count = 0;
    int64_t firstLine = 0;
    int64_t lastLine = 0;
    void add(int n, int64_t line) {
      if (n == 0) return;
      if (count == 0) firstLine = line;
      lastLine = line;
      count += n;
    }
  };
  Stretch notNumbers_;
  Stretch withText_;
  std::vector<std::string> warnings() const;
};

// "12 values on lines 40–52 are not numbers": the count and the lines of a stretch.
std::string stretchText(int64_t count, int64_t first, int64_t last, const char* one,
                        const char* many) {
  std::string t = std::to_string(count) + (count == 1 ? " value on line " : " values on line");
  if (count == 1) return t + std::to_string(first) + " " + one;
  if (first == last) return t + " " + std::to_string(first) + " " + many;
  return t + "s " + std::to_string(first) + "\u2013" + std::to_string(last) + " " + many;
}

std::vector<std::string> WaveFileReader::warnings() const {
  std::vector<std::string> out;
  if (notNumbers_.count > 0)
    out.push_back(stretchText(notNumbers_.count, notNumbers_.firstLine, notNumbers_.lastLine,
                              "is not a number (read as 0 V)", "are not numbers (read as 0 V)"));
  if (withText_.count > 0)
    out.push_back(stretchText(withText_.count, withText_.firstLine, withText_.lastLine,
                              "has text after its number (the number is read)",
                              "have text after their number (the number is read)"));
  if (filePoints_ && rows_ < *filePoints_)
    out.push_back("the file ends after " + std::to_string(rows_) + " of " +
                  std::to_string(*filePoints_) + " data rows");
  return out;
}

int WaveFileReader::read(const std::string& path, std::string& reason) {
  // O_NONBLOCK: opening a FIFO without a writer would wait for one. Only a regular file (or a
  // folder, which fails at its first read) is read: a FIFO, a device or a socket may never end.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0) {
    // A socket cannot be opened at all: say what it is.
    const bool other = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    reason = other ? "not a regular file" : "cannot open the file";
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    ::close(fd);
    reason = "not a regular file";
    return -1;
  }
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size_t cap = std::max<size_t>(options_.blockBytes, 64);
  // Two buffers: while the block in `buf` is parsed, the next one is read into `spare` (one more
  // part of the first parallel parse of the block, or right after the block).
  std::unique_ptr<char[]> buf(new char[cap]);
  std::unique_ptr<char[]> spare(new char[cap]);
  readyForWriting(buf.get(), cap);
  readyForWriting(spare.get(), cap);
  size_t len = 0;
  bool eof = false;
  bool readError = false;
  // A buffer is filled from `from` to its end with the file's next bytes in pieces that parts
  // read side by side (pread at their own offsets), so that copying a block out of the page
  // cache takes a share of each core's time rather than all of one core's.
  off_t filePos = 0;  // offset in the file of the next byte to read
  const size_t minRead = std::max<size_t>(options_.minReadBytes, 1);
  FillPieces next;
  auto startFill = [&](char* b, size_t from) {
    next.b = b;
    next.from = from;
    next.pieces = eof || readError || from >= cap
                      ? 0
                      : static_cast<int>(std::clamp<size_t>((cap - from) / minRead, 1,
                                                            static_cast<size_t>(threads_)));
    next.got.assign(static_cast<size_t>(next.pieces), 0);
    next.failed.assign(static_cast<size_t>(next.pieces), 0);
  };
  auto pieceStart = [&](int k) {
    const size_t room = cap - next.from;
    return next.from + room * static_cast<size_t>(k) / static_cast<size_t>(next.pieces);
  };
  std::function<void(int)> piece = [&](int k) {
    const size_t a = pieceStart(k);
    const size_t z = pieceStart(k + 1);
    const off_t at = filePos + static_cast<off_t>(a - next.from);
    size_t got = 0;
    while (a + got < z) {
      const ssize_t r = ::pread(fd, next.b + a + got, z - a - got, at + static_cast<off_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        next.failed[static_cast<size_t>(k)] = 1;
        break;
      }
      if (r == 0) break;  // the end of the file
      got += static_cast<size_t>(r);
    }
    next.got[static_cast<size_t>(k)] = got;
  };
  // Takes the bytes the pieces read, up to the first piece that came short (the end of the
  // file) or failed.
  auto endFill = [&](size_t& n) {
    n = next.from;
    for (int k = 0; k < next.pieces; ++k) {
      const size_t got = next.got[static_cast<size_t>(k)];
      n += got;
      filePos += static_cast<off_t>(got);
      if (next.failed[static_cast<size_t>(k)]) {
        readError = true;
        break;
      }
      if (got < pieceStart(k + 1) - pieceStart(k)) {
        eof = true;
        break;
      }
    }
    next.pieces = 0;
  };
  // The blocks' jobs follow each other within microseconds: the pool stays awake between them.
  const core::PoolAwake awake;
  bool first = true;
  while (!done_) {
    if (len < cap) {
      startFill(buf.get(), len);
      runParts(next.pieces, piece);
      endFill(len);
    }
    if (readError) {
      fail("cannot read the file");
      break;
    }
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
        spare.reset(new char[cap * 2]);
        cap *= 2;
        continue;
      }
    }
    // The unfinished last line starts the next block, whose rest is read beside the parse of
    // this one (its pieces are parts of the first parallel parse of the block, or are run
    // right after the block).
    size_t nextLen = len - end;
    std::memcpy(spare.get(), buf.get() + end, nextLen);
    startFill(spare.get(), nextLen);
    Prefetch fetch{next.pieces, &piece, false};
    prefetch_ = next.pieces > 0 ? &fetch : nullptr;
    processBlock(buf.get(), end);
    prefetch_ = nullptr;
    if (!fetch.taken && !done_) runParts(next.pieces, piece);
    if (fetch.taken || !done_) endFill(nextLen);
    std::swap(buf, spare);
    len = nextLen;
  }
  ::close(fd);

  if (!failed_) {
    if (!sawData_)
      fail("no Ch1 V data section");
    else if (rows_ == 0)
      fail("no data rows");
  }
  if (failed_) {
    reason = reason_;
    return -1;
  }
  setup_.Points = rows_;
  if (options_.fastRows) *options_.fastRows = fastRows_;
  if (options_.warnings) *options_.warnings = warnings();
  return 0;
}

void WaveFileReader::processBlock(const char* b, size_t n) {
  size_t pos = 0;
  size_t exactUntil = 0;  // lines before this offset go the exact way
  while (pos < n && !done_) {
    if (dataFlag_ && !exactOnly_ && pos >= exactUntil) {
      const size_t used = fastRange(b + pos, n - pos);
      pos += used;
      if (pos >= n || done_) return;
      // The line at pos needs the exact path. Where the fast path made little headway the
      // lines are mixed: take a stretch of them the exact way before trying again.
      if (used < kExactStretch) exactUntil = pos + kExactStretch;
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
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // the CR of CR LF
  if (line.find('\r') != string_view::npos) {
    scratch_.clear();
    for (char c : raw)
      if (c != '\r') scratch_.push_back(c);
    line = scratch_;
  }
  if (isBlank(line)) return;
  if (dataFlag_) {
    // A row of numbers cannot pass any key test (every key has letters where a number has
    // none), so it is stored without trying them.
    float v[4];
    if (const int count = parseRow(line, v)) return addRow(v, count);
  }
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
    if (dataFlag_) readyTables();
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
    // The sample interval times every cycle: 0 or less would give infinite or negative periods.
    if (auto f = headerFloat(value, "Delta")) {
      if (*f > 0)
        setup_.Delta = *f;
      else
        fail("bad Delta value" + lineText());
    }
  } else if (ends("Mode")) {
    setup_.AcqMode = core::fromShiftJis(value);
  } else if (key == "Ch1 V") {
    dataFlag_ = sawData_ = true;
    rows_ = 0;
    readyTables();
  } else if (dataFlag_) {
    dataRow(line);
  }
}

// The rows a Points line announced are about to be written: their part of the tables is readied
// in one go.
void WaveFileReader::readyTables() {
  if (!filePoints_ || readied_) return;
  readied_ = true;
  const size_t bytes =
      sizeof(float) * static_cast<size_t>(std::min(*filePoints_, options_.capacity));
  void* tables[4] = {ch_[0], ch_[1], ch_[2], ch_[3]};
  readyForWriting(tables, 4, bytes);
}

// A data row that is not a plain row of numbers: read leniently, and counted.
void WaveFileReader::dataRow(string_view line) {
  if (rows_ >= options_.capacity)
    return fail("more than " + std::to_string(options_.capacity) + " data rows");
  const LenientRow row = parseLenientRow(line);
  if (row.count == 0) return fail("data value beyond the float32 range" + lineText());
  notNumbers_.add(row.notNumbers, lineNo_);
  withText_.add(row.withText, lineNo_);
  addRow(row.v, row.count);
}

void WaveFileReader::addRow(const float v[4], int count) {
  if (rows_ >= options_.capacity)
    return fail("more than " + std::to_string(options_.capacity) + " data rows");
  storeRow(rows_, v, count);
  ++rows_;
  if (filePoints_ && rows_ == *filePoints_) done_ = true;
}

// Reads plain rows from the start of [b, b + n) on several threads and returns the bytes it
// took (whole lines). The block is cut into chunks at line ends and each thread parses its chunk
// (parsePlainRows) up to the chunk's first line that is not a plain row (a key, a blank line, a
// damaged row, a stray CR). The first chunk's rows are numbered from the rows before, so they
// go straight into the tables; every other chunk goes into column tables of its own. The rows
// are then numbered in chunk order up to the first chunk that stopped early and up to the row
// limit (Points or the table size), and only those are copied into the tables; the exact path
// goes on from the first line not taken.
size_t WaveFileReader::fastRange(const char* b, size_t n) {
  if (n == 0) return 0;
  int64_t limit = options_.capacity;
  if (filePoints_) limit = std::min<int64_t>(limit, *filePoints_);
  const int64_t room = limit - rows_;
  if (room <= 0) return 0;
  const size_t minChunk = std::max<size_t>(options_.minChunkBytes, 1);
  const int parts = static_cast<int>(std::clamp<size_t>(n / minChunk, 1, threads_));

  // Chunk borders just after a line end.
  std::vector<size_t> border(static_cast<size_t>(parts) + 1, n);
  border[0] = 0;
  for (int i = 1; i < parts; ++i) {
    const size_t at = std::max(border[i - 1], n / parts * i);
    const void* lf = std::memchr(b + at, '\n', n - at);
    border[i] = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) + 1 : n;
  }
  if (partRows_.size() < static_cast<size_t>(parts)) partRows_.resize(parts);

  struct Part {
    PlainRows got;
    int32_t firstRow = 0;
    int32_t take = 0;  // rows stored
    int64_t lineEnds = 0;
    size_t stop = 0;   // offset in b of the first line not taken
  };
  std::vector<Part> part(static_cast<size_t>(parts));

  auto parse = [&](int i) {
    const char* const q = b + border[i];
    const char* const e = b + border[i + 1];
    if (i == 0) {
      float* out[4];
      const float* prev[4];
      for (int c = 0; c < 4; ++c) {
        out[c] = ch_[c] + rows_;
        prev[c] = prev_[c] ? prev_[c] + rows_ : nullptr;
      }
      part[0].got = parsePlainRows(q, e, static_cast<int32_t>(std::min<int64_t>(room, INT32_MAX)),
                                   out, prev, false);
      return;
    }
    // Rows of at least 12 bytes fit; a chunk of shorter rows stops where its table is full.
    Columns& cols = partRows_[i];
    const size_t want = (border[i + 1] - border[i]) / 12 + 64;
    if (cols.capacity < want) {
      for (auto& c : cols.ch) {
        c.reset(new float[want]);
        readyForWriting(c.get(), sizeof(float) * want);
      }
      cols.capacity = want;
    }
    float* out[4] = {cols.ch[0].get(), cols.ch[1].get(), cols.ch[2].get(), cols.ch[3].get()};
    part[i].got = parsePlainRows(q, e, static_cast<int32_t>(cols.capacity), out, nullptr, true);
  };
  if (Prefetch* fetch = prefetch_) {
    prefetch_ = nullptr;
    fetch->taken = true;
    const int reads = fetch->pieces;
    auto parseOrFetch = [&](int i) {  // the reads first: they start before the parts queue up
      if (i < reads)
        (*fetch->piece)(i);
      else
        parse(i - reads);
    };
    runParts(parts + reads, parseOrFetch);
  } else {
    runParts(parts, parse);
  }

  // Number the rows in chunk order.
  int used = 0;
  size_t taken = 0;
  for (int64_t left = room; used < parts && left > 0;) {
    Part& p = part[used++];
    const int64_t rows = p.got.rows;
    p.firstRow = rows_;
    p.lineEnds = p.got.lineEnds;
    p.stop = static_cast<size_t>(p.got.next - b);
    if (rows > left) {  // the limit falls in this chunk: stop after row number `left`
      p.take = static_cast<int32_t>(left);
      const char* q = b + border[used - 1];
      for (int32_t k = 0; k < p.take; ++k)
        q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(b + n - q))) + 1;
      p.lineEnds = p.take;
      p.stop = static_cast<size_t>(q - b);
    } else {
      p.take = static_cast<int32_t>(rows);
    }
    rows_ += p.take;
    fastRows_ += p.take;
    lineNo_ += p.lineEnds;
    left -= p.take;
    taken = p.stop;
    if (p.stop < border[used]) break;  // stopped inside the chunk
  }

  auto store = [&](int i) {
    const Part& p = part[i + 1];
    const Columns& cols = partRows_[i + 1];
    const size_t bytes = sizeof(float) * static_cast<size_t>(p.take);
    std::memcpy(ch_[0] + p.firstRow, cols.ch[0].get(), bytes);
    std::memcpy(ch_[1] + p.firstRow, cols.ch[1].get(), bytes);
    if (p.got.twoValueRows == 0) {
      std::memcpy(ch_[2] + p.firstRow, cols.ch[2].get(), bytes);
      std::memcpy(ch_[3] + p.firstRow, cols.ch[3].get(), bytes);
      return;
    }
    for (int32_t k = 0; k < p.take; ++k) {
      const float v[4] = {cols.ch[0][k], cols.ch[1][k], cols.ch[2][k], cols.ch[3][k]};
      storeRow(p.firstRow + k, v, std::isnan(v[2]) ? 2 : 4);
    }
  };
  if (used > 1) runParts(used - 1, store);

  if (filePoints_ && rows_ == *filePoints_) done_ = true;
  return taken;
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
