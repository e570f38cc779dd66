#include "json_writer.h"

#include <charconv>
#include <cmath>

namespace pm::cli {

std::string jsonEscape(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void JsonWriter::separator() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_) out_ += ", ";
  first_ = false;
}

JsonWriter& JsonWriter::beginObject() {
  separator();
  out_ += "{";
  first_ = true;
  return *this;
}
JsonWriter& JsonWriter::endObject() {
  out_ += "}";
  first_ = false;
  return *this;
}
JsonWriter& JsonWriter::beginArray(std::string_view k) {
  if (!k.empty()) key(k);
  separator();
  out_ += "[";
  first_ = true;
  return *this;
}
JsonWriter& JsonWriter::endArray() {
  out_ += "]";
  first_ = false;
  return *this;
}
JsonWriter& JsonWriter::key(std::string_view k) {
  separator();
  out_ += jsonEscape(k) + ": ";
  afterKey_ = true;
  return *this;
}
JsonWriter& JsonWriter::value(std::string_view s) {
  separator();
  out_ += jsonEscape(s);
  return *this;
}
JsonWriter& JsonWriter::value(double v) {
  if (!std::isfinite(v)) return null();
  separator();
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  out_.append(buf, r.ptr);
  return *this;
}
JsonWriter& JsonWriter::value(long long v) {
  separator();
  out_ += std::to_string(v);
  return *this;
}
JsonWriter& JsonWriter::value(bool b) {
  separator();
  out_ += b ? "true" : "false";
  return *this;
}
JsonWriter& JsonWriter::null() {
  separator();
  out_ += "null";
  return *this;
}

}  // namespace pm::cli
