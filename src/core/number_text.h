// Number texts: the forms every writer uses and the two ways every reader reads.
//
// General form: 7 significant digits for float32, 15 for float64, trailing zeros and a trailing
// point dropped, "0" before the point of a magnitude below 1, exponent form "1.5E-05" when the
// decimal exponent is below -4 or not below the digit count.
// Print form (wave files, resume file): the same digits with a space (or "-") before, no "0"
// before the point, and one space after.
// Reading: lenient = the leading number of the text, 0 when there is none; strict = the whole
// text (spaces around it allowed) must be a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pm::core {

std::string generalText(float v);
std::string generalText(double v);
std::string generalText(int64_t v);

std::string printText(float v);
std::string printText(double v);
std::string printText(int64_t v);

// Buffer forms for writers of large tables: write the same text as generalText/printText at out
// and return the end. kMaxNumberTextLength bytes at out are enough for any value.
inline constexpr size_t kMaxNumberTextLength = 32;
char* writeGeneralText(char* out, float v);
char* writePrintText(char* out, float v);
char* writeGeneralText(char* out, int64_t v);
char* writePrintText(char* out, int64_t v);
void appendGeneralText(std::string& out, float v);
void appendPrintText(std::string& out, float v);

// Rounds to the nearest integer, halves to the even neighbour.
double roundHalfEven(double v);

// Integer conversion with the rounding above; nullopt when the value does not fit (or is NaN).
std::optional<int32_t> toInt32(double v);
std::optional<int16_t> toInt16(double v);

// Parses the number at the start of text: optional spaces, sign, digits with "." as the
// decimal point, an optional exponent ("E"/"e"/"D"/"d", sign, digits). Returns the number of
// characters consumed (0 when the text does not begin with a number) and stores the value.
size_t parseNumberPrefix(std::string_view text, double& value);

double readLenient(std::string_view text);
std::optional<double> readStrict(std::string_view text);

}  // namespace pm::core
