#include "sources/wave_row.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/number_text.h"
#include "sources/wave_file.h"

namespace pm::sources {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int parseRow(std::string_view line, float v[4]) {
  const size_t n = line.size();
  size_t pos = 0;
  for (int f = 0; f < 4; ++f) {
    if (f == 2) {
      size_t q = pos;
      while (q < n && isSpace(line[q])) ++q;
      if (q == n || line[q] == ',') return 2;
    }
    double d = 0;
    const size_t used = core::parseNumberAt(line.data() + pos, line.data() + n, d);
    if (used == 0 || !(std::fabs(d) <= FLT_MAX)) return 0;
    pos += used;
    while (pos < n && isSpace(line[pos])) ++pos;
    v[f] = static_cast<float>(d);
    if (pos == n) return f == 1 ? 2 : f == 3 ? 4 : 0;  // field f is the last one
    if (line[pos] != ',') return 0;
    if (f == 3) return 4;  // further fields are not read
    ++pos;
  }
  return 4;
}

LenientRow parseLenientRow(std::string_view line) {
  LenientRow row;
  size_t pos = 0;
  for (int f = 0; f < 4; ++f) {
    const size_t comma = pos <= line.size() ? line.find(',', pos) : std::string_view::npos;
    const std::string_view field =
        pos <= line.size() ? line.substr(pos, comma == std::string_view::npos ? std::string_view::npos
                                                                              : comma - pos)
                           : std::string_view();
    if (f == 2) {
      size_t q = 0;
      while (q < field.size() && isSpace(field[q])) ++q;
      if (q == field.size()) {
        row.count = 2;
        return row;
      }
    }
    double d = 0;
    const size_t used = core::parseNumberPrefix(field, d);
    if (used == 0) {
      ++row.notNumbers;
      d = 0;
    } else {
      size_t q = used;
      while (q < field.size() && isSpace(field[q])) ++q;
      if (q < field.size()) ++row.withText;
      if (!(std::fabs(d) <= FLT_MAX)) {
        row.count = 0;
        return row;
      }
    }
    row.v[f] = static_cast<float>(d);
    pos = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
  }
  row.count = 4;
  return row;
}

const char* parseRowAt(const char* p, const char* e, float v[4], int& count) {
  const char* const start = p;
  auto taken = [&](const char* next) -> const char* {  // the exact path refuses long lines
    const size_t length = static_cast<size_t>(next - start) - (next[-1] == '\n' ? 1 : 0);
    return length > kMaxWaveLineBytes ? nullptr : next;
  };
  auto lineEnd = [&](const char* q) -> const char* {  // start of the next line, or null
    if (q == e) return q;
    if (*q == '\n') return q + 1;
    if (*q == '\r' && (q + 1 == e || q[1] == '\n')) return q + 1 == e ? e : q + 2;
    return nullptr;
  };
  auto restOfLine = [&](const char* q) -> const char* {  // fields parseRow ignores
    const void* lf = std::memchr(q, '\n', static_cast<size_t>(e - q));
    const char* le = lf ? static_cast<const char*>(lf) : e;
    if (std::memchr(q, '\r', static_cast<size_t>(le - q)) != nullptr) {
      // only a CR right before the line end is a line end
      if (le == q || le[-1] != '\r' || std::memchr(q, '\r', static_cast<size_t>(le - 1 - q)))
        return nullptr;
    }
    return lf ? le + 1 : e;
  };
  for (int f = 0; f < 4; ++f) {
    if (f == 2) {
      const char* q = p;
      while (q < e && isSpace(*q)) ++q;
      if (const char* next = lineEnd(q)) {
        count = 2;
        return taken(next);
      }
      if (*q == ',') {  // an empty third field: two channels, the rest is not read
        count = 2;
        const char* next = restOfLine(q);
        return next ? taken(next) : nullptr;
      }
    }
    double d = 0;
    const size_t used = core::parseNumberAt(p, e, d);
    if (used == 0 || !(std::fabs(d) <= FLT_MAX)) return nullptr;
    p += used;
    while (p < e && isSpace(*p)) ++p;
    v[f] = static_cast<float>(d);
    const char* next = lineEnd(p);
    if (f == 3 || next) {
      if (f == 0 || f == 2) return nullptr;  // a row of one or three values
      count = f + 1;
      if (!next) {
        if (*p != ',') return nullptr;
        next = restOfLine(p);
        if (!next) return nullptr;
      }
      return taken(next);
    }
    if (*p != ',') return nullptr;
    ++p;
  }
  return nullptr;
}

}  // namespace pm::sources
