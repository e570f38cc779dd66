// SPDX-License-Identifier: GPL-3.0-or-later
// The CLI's JSON lines: a value is built with nlohmann-json (ordered, so the fields keep the
// order they were added in) and written on one line as {"key": value, "key": [...]}.
// Strings are always valid UTF-8: bytes that are not are replaced by U+FFFD. Numbers are
// written in the shortest form that reads back to the same double; non-finite ones as null.
//
// A field is one line: `j.key("warnings").value(list)` while building with JsonWriter, or
// `object["warnings"] = list` on a Json value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pm::cli {

using Json = nlohmann::ordered_json;

// The value on one line, without a line end.
std::string jsonLine(const Json& value);

// Builds a Json value in the order it is written: objects, arrays, keys and values.
class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray(std::string_view key = {});
  JsonWriter& endArray();
  JsonWriter& key(std::string_view k);
  JsonWriter& value(const Json& v);
  JsonWriter& value(std::string_view s) { return value(Json(std::string(s))); }
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  // Numbers of any type, and bool.
  template <class T>
    requires std::is_arithmetic_v<T>
  JsonWriter& value(T v) {
    return value(Json(v));
  }
  JsonWriter& null() { return value(Json(nullptr)); }

  const Json& json() const { return root_; }
  Json& json() { return root_; }
  // The built value as one line.
  std::string str() const { return jsonLine(root_); }

 private:
  Json& place(Json v);
  Json root_;
  std::vector<Json*> open_;  // the object or array being filled, innermost last
  std::string key_;
};

// A text as a JSON string literal (quotes included).
std::string jsonEscape(std::string_view s);

}  // namespace pm::cli
