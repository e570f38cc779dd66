// SPDX-License-Identifier: GPL-3.0-or-later
// Data rows of the wave file: the numbers of one row, read the way both paths of the reader
// read them.
#pragma once

#include <cstdint>
#include <string_view>

namespace pm::sources {

// A data row read leniently: each value is the leading number of its field, 0 when the field
// does not begin with a number.
struct LenientRow {
  float v[4] = {0, 0, 0, 0};
  int count = 0;       // values stored in v: 2 or 4; 0 when a number is beyond the float32 range
  int notNumbers = 0;  // fields without a leading number (read as 0)
  int withText = 0;    // fields with text after their number (the number is read)
};

// Parses a data row (a line without CR or LF) as a stored file may hold it: fields 0 and 1 are
// channels 1 and 2; when field 2 is not blank, fields 2 and 3 are channels 3 and 4 (a field
// beyond the last is empty, so it reads as 0); further fields are ignored. Every row that
// parseRow takes gives the same values here, with no field counted.
LenientRow parseLenientRow(std::string_view line);

// Parses a data row (a line without CR or LF). Fields 0 and 1 are channels 1 and 2; when field 2
// is present and not blank, fields 2 and 3 are channels 3 and 4; further fields are ignored. Each
// value must be a number in float32 range with nothing but spaces around it. Returns the number
// of values stored in v (2 or 4), or 0 for a row that is not a row of numbers.
int parseRow(std::string_view line, float v[4]);

// Parses the data row that starts at p, directly in a block of whole lines [p, e), as parseRow
// parses the line with its line end removed. Returns the start of the next line and stores the
// value count (2 or 4) in count, or returns null for a line it does not take: a blank line, a
// line that is not a plain row, a CR inside the line, a line longer than kMaxWaveLineBytes.
const char* parseRowAt(const char* p, const char* e, float v[4], int& count);

// What parsePlainRows took.
struct PlainRows {
  const char* next = nullptr;  // start of the first line not taken
  int32_t rows = 0;            // rows stored
  int32_t twoValueRows = 0;    // of them, rows of two values
  int64_t lineEnds = 0;        // LF characters of the rows taken
};

// Parses the plain rows at the start of a block of whole lines [p, e), up to maxRows of them,
// exactly as parseRowAt parses each (the same rows taken, the same values), and stores row k
// straight into out[c][k]. A row of two values stores channels 1 and 2; with markTwoValues it
// stores NaN into out[2][k] (no row of numbers holds NaN), else channels 3 and 4 take prev[2][k]
// and prev[3][k], or keep their values where prev[c] is null. Stops before the first line that
// parseRowAt does not take. Rows of up to 64 bytes of short numbers are read a vector at a time
// where the processor can (the best of rowReaderWorks); every other row goes through
// parseRowAt.
PlainRows parsePlainRows(const char* p, const char* e, int32_t maxRows, float* const out[4],
                         const float* const prev[4], bool markTwoValues);

// The ways parsePlainRows may read a row: parseRowAt alone; 32-byte vectors (AVX2); one 64-byte
// vector (AVX-512 with VBMI2) before the 32-byte way. All take the same rows with the same
// values.
enum class RowReader { Portable, Avx2, Avx512 };
bool rowReaderWorks(RowReader reader);
// parsePlainRows with the given way (Portable where the processor lacks it).
PlainRows parsePlainRowsWith(RowReader reader, const char* p, const char* e, int32_t maxRows,
                             float* const out[4], const float* const prev[4],
                             bool markTwoValues);

}  // namespace pm::sources
