// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace pm::core {
namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Converts with iconv; when stopOnError is false an unconvertible input character is replaced by
// `replacement` and skipped. Returns false when the input is invalid and stopOnError is set.
bool convert(const char* to, const char* from, std::string_view in, std::string& out,
             bool stopOnError, std::string_view replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buf[4096];
  bool ok = true;
  while (inLeft > 0) {
    char* outp = buf;
    size_t outLeft = sizeof buf;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf, static_cast<size_t>(outp - buf));
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (stopOnError) {
        ok = false;
        break;
      }
      // EILSEQ or EINVAL: skip one input byte (a whole UTF-8 sequence when converting from it)
      size_t skip = 1;
      if (std::string_view(from) == "UTF-8") {
        unsigned char c = static_cast<unsigned char>(*inp);
        skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (skip > inLeft) skip = inLeft;
      }
      inp += skip;
      inLeft -= skip;
      out.append(replacement);
    }
  }
  iconv_close(cd);
  return ok;
}

std::string sanitizeUtf8(std::string_view in) {
  std::string out;
  if (!convert("UTF-8", "UTF-8", in, out, false, "\xEF\xBF\xBD")) return std::string(in);
  return out;
}

}  // namespace

std::string toShiftJis(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  std::string out;
  if (!convert("CP932", "UTF-8", utf8, out, false, "?")) return std::string(utf8);
  return out;
}

std::string fromShiftJis(std::string_view bytes) {
  if (isAscii(bytes)) return std::string(bytes);
  std::string out;
  if (convert("UTF-8", "CP932", bytes, out, true, "")) return out;
  return sanitizeUtf8(bytes);
}

}  // namespace pm::core
