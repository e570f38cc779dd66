// A minimal JSON writer for the CLI's one-object-per-line output.
#pragma once

#include <string>
#include <string_view>

namespace pm::cli {

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray(std::string_view key = {});
  JsonWriter& endArray();
  JsonWriter& key(std::string_view k);
  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(double v);  // 17 significant digits; null when not finite
  JsonWriter& value(long long v);
  JsonWriter& value(int v) { return value(static_cast<long long>(v)); }
  JsonWriter& value(bool b);
  JsonWriter& null();
  const std::string& str() const { return out_; }

 private:
  void separator();
  std::string out_;
  bool first_ = true;
  bool afterKey_ = false;
};

std::string jsonEscape(std::string_view s);

}  // namespace pm::cli
