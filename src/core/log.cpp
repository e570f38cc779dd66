// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log.h"

#include <atomic>

namespace pm::core {
namespace {

// Keeps the program's log hook as two atomic function pointers and passes finished text to it. A
// message first goes through logEnabled, which needs both pointers and the hook's consent, so its
// text is built only when wanted; logWrite then tests the write pointer alone.
std::atomic<bool (*)(LogTopic)> g_enabled{nullptr};
std::atomic<void (*)(LogTopic, std::string_view)> g_write{nullptr};

}  // namespace

void setLogHook(const LogHook& hook) {
  g_write.store(hook.write);
  g_enabled.store(hook.enabled);
}

bool logEnabled(LogTopic topic) {
  const auto enabled = g_enabled.load(std::memory_order_relaxed);
  return enabled && g_write.load(std::memory_order_relaxed) && enabled(topic);
}

void logWrite(LogTopic topic, std::string_view text) {
  if (const auto write = g_write.load(std::memory_order_relaxed)) write(topic, text);
}

std::string printableText(std::string_view text, size_t max) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < max; ++i) {
    // Unsigned, so that a byte such as 0xE9 indexes hex with 14 and 9 instead of a negative
    // number.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  // max counts input bytes, not output: with every byte escaped as \xNN the text grows to four
  // times that.
  if (text.size() > max) out += "...";
  return out;
}

void logFileWrite(std::string_view what, const std::string& path, bool ok, std::string_view why) {
  log(LogTopic::Files, [&] {
    std::string t = ok ? "wrote " : "failed to write ";
    t += what;
    t += ' ';
    t += printableText(path, 4096);
    if (!ok && !why.empty()) {
      t += ": ";
      t += why;
    }
    return t;
  });
}

}  // namespace pm::core
