// SPDX-License-Identifier: GPL-3.0-or-later
// The log of the layers below the window: a hook that the program fills in at start-up (the
// instrument library routes it to Qt's logging categories). Without a hook nothing is logged
// and a log call costs one test.
#pragma once

#include <string>
#include <string_view>

namespace pm::core {

enum class LogTopic {
  Link,         // every command to the instrument and the length of every reply
  Acquisition,  // the steps of the acquisition sequence
  Files,        // every file written, and whether it was
};

struct LogHook {
  bool (*enabled)(LogTopic) = nullptr;
  void (*write)(LogTopic, std::string_view text) = nullptr;
};

// Replaces the hook; a hook with a null member logs nothing. Set before threads start.
void setLogHook(const LogHook& hook);
bool logEnabled(LogTopic topic);
void logWrite(LogTopic topic, std::string_view text);

// Logs make() when the topic is on; make is not called otherwise.
template <class Make>
void log(LogTopic topic, Make&& make) {
  if (logEnabled(topic)) logWrite(topic, make());
}

// The text in quotes with control and non-ASCII bytes as \xNN, cut after max bytes ("...").
std::string printableText(std::string_view text, size_t max = 160);

// "wrote WHAT PATH" or "failed to write WHAT PATH: WHY" on the Files topic.
void logFileWrite(std::string_view what, const std::string& path, bool ok,
                  std::string_view why = {});

}  // namespace pm::core
