// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pm::cli {
namespace {

// Builds a JSON value step by step and writes it on one line. JsonWriter keeps a stack of pointers
// to the open containers; place puts each new value into the innermost one, and beginObject and
// beginArray push the new container onto that stack. In an object, key must come before its value.
// The text is produced by the recursive write, which formats floating-point numbers itself and
// leaves the other scalars to the library.
void write(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, item] : v.items()) {
        if (!first) out += ", ";
        first = false;
        out += jsonEscape(k);
        out += ": ";
        write(out, item);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : v) {
        if (!first) out += ", ";
        first = false;
        write(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      out += jsonEscape(v.get_ref<const std::string&>());
      return;
    case Json::value_t::number_float: {
      // The library's own float form is not always the shortest that reads back the same.
      const double d = v.get<double>();
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      // The longest shortest-form double, such as -1.7976931348623157e+308, has 24 characters, so
      // the buffer always suffices. A whole number loses its fraction: 1.0 is written as 1.
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, r.ptr);
      return;
    }
    default:  // integers, booleans, null, discarded
      out += v.dump();
      return;
  }
}

}  // namespace

std::string jsonEscape(std::string_view s) {
  // No indent and no ASCII escaping, so valid UTF-8 passes unchanged. The replace handler matters:
  // the default one throws on invalid bytes.
  return Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string jsonLine(const Json& value) {
  std::string out;
  write(out, value);
  return out;
}

Json& JsonWriter::place(Json v) {
  // With nothing open the value becomes the root and replaces an earlier one.
  if (open_.empty()) {
    root_ = std::move(v);
    return root_;
  }
  Json& into = *open_.back();
  if (into.is_array()) {
    into.push_back(std::move(v));
    return into.back();
  }
  // Nothing else is added to a parent while a child is open, so the pointer stays valid.
  Json& slot = into[key_];
  slot = std::move(v);
  key_.clear();
  return slot;
}

JsonWriter& JsonWriter::beginObject() {
  open_.push_back(&place(Json::object()));
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  if (open_.empty() || !open_.back()->is_object()) throw std::logic_error("JSON: no open object");
  open_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::beginArray(std::string_view k) {
  // An empty name leaves a key set beforehand in place, and inside an array no key is needed.
  if (!k.empty()) key(k);
  open_.push_back(&place(Json::array()));
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  if (open_.empty() || !open_.back()->is_array()) throw std::logic_error("JSON: no open array");
  open_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view k) {
  // Only remembered here; place uses it for the next value in an object and then clears it.
  key_ = k;
  return *this;
}

JsonWriter& JsonWriter::value(const Json& v) {
  place(v);
  return *this;
}

}  // namespace pm::cli
