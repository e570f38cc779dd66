// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_reply.h"

#include "core/number_text.h"
#include "sources/csv_line.h"

namespace pm::sources {

// Interprets reply text from the oscilloscope. Numeric replies go through the lenient number
// readers, while model checks share modelDigit, whose -1 for a missing digit fails each caller's
// range test.
std::string CutAtLineEnd(std::string_view text) {
  const size_t end = text.find_first_of("\r\n");
  return std::string(text.substr(0, end));
}

float replyNumber(std::string_view reply, std::string_view fallback) {
  if (reply.empty() || reply == " ") reply = fallback;
  return static_cast<float>(core::readLenient(reply));
}

bool replyHasNumber(std::string_view reply, std::string_view fallback) {
  if (reply.empty() || reply == " ") reply = fallback;
  double value = 0;
  return core::parseNumberPrefix(reply, value) > 0;
}

int modelDigit(std::string_view model, size_t pos) {
  // Position 0 must be refused first, since pos - 1 would wrap around.
  if (pos == 0 || model.size() < pos) return -1;
  const char c = model[pos - 1];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

Identity ParseIdentity(std::string_view reply) {
  Identity id;
  const auto fields = SplitCsvLine(reply);
  id.model = std::string(CsvField(fields, 1));
  const int count = modelDigit(id.model, 7);
  // Also catches -1 from a model shorter than 7 characters; id.model stays filled and channelCount
  // stays 0.
  if (count < 1 || count > 4) {
    std::string shown(reply.substr(0, 60));
    id.error = "The DSO's identification \"" + shown +
               "\" names no known model (expected a model such as DS-5354).";
    return id;
  }
  id.channelCount = static_cast<int16_t>(count);
  return id;
}

// "DS-5354" has 3 as its 5th character, so the result is false.
bool needsDisplayStop(std::string_view model) { return modelDigit(model, 5) > 3; }

bool acquisitionComplete(std::string_view reply) {
  const auto status = core::toInt32(core::readLenient(reply));
  // A status without an integer value counts as not complete; 5 has bit 0 set, 4 does not.
  return status && (*status & 1) != 0;
}

}  // namespace pm::sources
