// SPDX-License-Identifier: GPL-3.0-or-later
// JSON text written straight into a string, byte for byte as QJsonDocument's compact form
// writes the same values through QJsonObject: the record's encoder measures change with every
// acquisition, and a QJsonObject built and serialised for each record cost a fifth of the
// record call. Only what the record's texts use: objects, numbers, texts and null.
//
// The caller writes each object's keys in QJsonObject's order (sorted by their UTF-16 code
// units; for ASCII keys, by their bytes). Texts are UTF-8 and are written as they are but for
// the escapes QJsonDocument makes (quote, backslash, control characters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pm::records {

class JsonText {
 public:
  JsonText& open();                    // {
  JsonText& close();                   // }
  JsonText& key(std::string_view k);   // the key of the value that follows, after a comma
                                       // unless it is the object's first
  JsonText& number(double v);          // as QJsonValue(double) prints: appendJsonNumber
  JsonText& integer(int64_t v);        // as QJsonValue(int), QJsonValue(qint64) print
  JsonText& text(std::string_view s);  // as QJsonValue(QString) prints: appendJsonText
  JsonText& null();

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// A double as QJsonDocument writes the QJsonValue made of it: null when not finite; the
// integer when it is integral and within ±2^53 (QJsonValue keeps those as integers; -0.0
// gives 0); else the shortest digits that read back as the same double, in fixed or
// exponent form (e, sign, at least two digits), whichever is shorter, fixed on a tie — what
// QByteArray::number(v, 'g', QLocale::FloatingPointShortest) gives.
void appendJsonNumber(std::string& out, double v);
// A UTF-8 text in quotes, with \" \\ \b \f \n \r \t and \u00XX (lower-case hex) for the other
// control characters below 0x20; every other byte as it is.
void appendJsonText(std::string& out, std::string_view s);

}  // namespace pm::records
